/*
 * Hosts the key table editor in a main window and wires the menu actions to the editor's own
 * slots; only the resulting message comes back, to the status bar. The bound settings are
 * remembered here too, and settings() answers from that copy, so rebind through this window's
 * setSettings() to keep both in step.
 */
#include "ui/pcm/PCMWidgetWindow.h"

#include "ui_PCMWidgetWindow.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

PCMWidgetWindow::PCMWidgetWindow(QWidget* parent, EditContext* context)
    : QMainWindow(parent)
    , _ui(new Ui::PCMWidgetWindow)
{
    _ui->setupUi(this);
    _ui->widget->setEditContext(context);
    connect(_ui->actionOpen, &QAction::triggered, _ui->widget, &PCMWidget::openTriggered);
    connect(_ui->actionSave, &QAction::triggered, _ui->widget, &PCMWidget::saveTriggered);
    connect(_ui->actionClose, &QAction::triggered, this, &QWidget::close);
    connect(_ui->widget, &PCMWidget::statusMessage, this,
            [this](const QString& text) { _ui->statusbar->showMessage(text); });
    // Keeps the menu bar inside the window even where the platform has a global one.
    _ui->menubar->setNativeMenuBar(false);
}

PCMWidgetWindow::~PCMWidgetWindow()
{
    delete _ui;
}

void PCMWidgetWindow::setSettings(PCMChannelSettings* settings)
{
    _settings = settings;
    _ui->widget->setSettings(settings);
}

void PCMWidgetWindow::doUpdate()
{
    _ui->widget->doUpdate();
}

PCMWidget* PCMWidgetWindow::editor() const
{
    return _ui->widget;
}

void PCMWidgetWindow::closeEvent(QCloseEvent* event)
{
    // The sub-window closes its widget first when its frame is closed; a close under way returns at once.
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget()))
        subWindow->close();
    event->accept();
}

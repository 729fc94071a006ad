/*
 * Wraps the patch editor in a window with a menu. Calls from outside go straight through to the
 * editor, the menu actions are connected to the editor's slots, and the editor's key signals are
 * sent on with the key widened from char to int.
 */
#include "ui/fm/OPNWidgetWindow.h"

#include "ui_OPNWidgetWindow.h"

#include "ui/fm/OPNWidget.h"
#include <QMdiSubWindow>

#include <QCloseEvent>

OPNWidgetWindow::OPNWidgetWindow(QWidget* parent, EditContext* context)
    : QMainWindow(parent)
    , ui(new Ui::OPNWidgetWindow)
{
    ui->setupUi(this);
    ui->fmWidget->setEditContext(context);
    // The step through unsigned char keeps the key from turning negative where char is signed: a
    // byte of 200 arrives as 200, not -56.
    connect(ui->fmWidget, &OPNWidget::keyPressed, this,
            [this](char key, int velocity) { Q_EMIT keyPressed(static_cast<unsigned char>(key), velocity); });
    connect(ui->fmWidget, &OPNWidget::keyReleased, this,
            [this](char key) { Q_EMIT keyReleased(static_cast<unsigned char>(key)); });
    connect(ui->actionNew, &QAction::triggered, ui->fmWidget, &OPNWidget::newTriggered);
    connect(ui->actionOpen, &QAction::triggered, ui->fmWidget, &OPNWidget::openTriggered);
    connect(ui->actionSave, &QAction::triggered, ui->fmWidget, &OPNWidget::saveTriggered);
    connect(ui->actionClose, &QAction::triggered, this, &QWidget::close);
    // Keeps the menu inside this window on platforms that would move it to a global menu bar.
    ui->menubar->setNativeMenuBar(false);
    // Opaque: a control repainted while a dial turns then repaints down to this window, not through the
    // sub-window's frame and title beneath it.
    setAutoFillBackground(true);
}

OPNWidgetWindow::~OPNWidgetWindow()
{
    delete ui;
}

OPNWidget* OPNWidgetWindow::editor() const
{
    return ui->fmWidget;
}

void OPNWidgetWindow::setSettings(FMChannelSettings* settings)
{
    ui->fmWidget->setSettings(settings);
}

void OPNWidgetWindow::pressKey(int key)
{
    ui->fmWidget->pressKey(key);
}

void OPNWidgetWindow::releaseKey(int key)
{
    ui->fmWidget->releaseKey(key);
}

void OPNWidgetWindow::doUpdate()
{
    ui->fmWidget->doUpdate();
}

// Closing the content also closes the MDI frame around it. With any other parent the cast gives
// null and only the base class acts.
void OPNWidgetWindow::closeEvent(QCloseEvent* event)
{
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget()))
        subWindow->close();
    QMainWindow::closeEvent(event);
}

#include "ui/opl/MelodyGlobalsWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "commands/ProjectCommands.h"
#include "device/Application.h"
#include "ui/common/CommandHostOf.h"
#include "ui_MelodyGlobalsWidget.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

MelodyGlobalsWidget::MelodyGlobalsWidget(QWidget* parent, Application* application)
    : QMainWindow(parent)
    , ui(new Ui::MelodyGlobalsWidget)
    , m_application(application)
{
    ui->setupUi(this);
    ui->fmWidget->setApplication(m_application);
    ui->patchsetWidget->setApplication(m_application);
    connect(ui->fmWidget, &OPLWidget::changed, this, &MelodyGlobalsWidget::fmChanged);
    connect(ui->patchsetWidget, &MelodyPatchsetWidget::changed, this, &MelodyGlobalsWidget::patchsetChanged);
    connect(ui->actionNew, &QAction::triggered, ui->fmWidget, &OPLWidget::newTriggered);
    connect(ui->actionOpen, &QAction::triggered, ui->fmWidget, &OPLWidget::openTriggered);
    connect(ui->actionSave, &QAction::triggered, ui->fmWidget, &OPLWidget::saveTriggered);
    connect(ui->actionClose, &QAction::triggered, this, &QWidget::close);
    ui->menubar->setNativeMenuBar(false);
}

MelodyGlobalsWidget::~MelodyGlobalsWidget()
{
    delete ui;
}

void MelodyGlobalsWidget::setCommandHost(CommandHost* host)
{
    m_host = host;
    ui->fmWidget->setCommandHost(host);
}

CommandHost* MelodyGlobalsWidget::commandHost() const
{
    return m_host ? m_host : commandHostOf(this);
}

void MelodyGlobalsWidget::setSettings(OPLSettings* tone)
{
    m_settings = tone;
    ui->fmWidget->setSettings(tone);
}

void MelodyGlobalsWidget::doUpdate()
{
    ui->fmWidget->setSettings(m_settings);
    if (m_application)
        ui->patchsetWidget->setPatchset(m_application->project().opllType());
}

void MelodyGlobalsWidget::patchsetChanged()
{
    CommandHost* host = commandHost();
    if (!m_application || !host)
        return;
    m_application->undoStack()->push(
        new EditProjectOPLLTypeCommand(host, m_application->project(), ui->patchsetWidget->selectedPatchset()));
}

void MelodyGlobalsWidget::fmChanged()
{
    CommandHost* host = commandHost();
    if (!m_application || !host || !m_settings)
        return;
    m_application->undoStack()->push(new EditOPLSettingsCommand(host, *m_settings, ui->fmWidget->settings()));
}

void MelodyGlobalsWidget::closeEvent(QCloseEvent* event)
{
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget()))
        window->close();
    QMainWindow::closeEvent(event);
}

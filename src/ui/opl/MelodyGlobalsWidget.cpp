/*
 * Ties two child editors, the user tone's and the patch set's, to undoable commands. A change
 * signal from either runs fmChanged() or patchsetChanged(), which hands the new value to a command
 * instead of writing it here. In the other direction doUpdate(), also run on projectChanged, shows
 * the stored values again.
 */
#include "ui/opl/MelodyGlobalsWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "commands/ProjectCommands.h"
#include "device/Application.h"
#include "ui_MelodyGlobalsWidget.h"
#include "ui/common/EditContext.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

MelodyGlobalsWidget::MelodyGlobalsWidget(QWidget* parent, EditContext* context)
    : QMainWindow(parent)
    , EditContextUser(context)
    , ui(new Ui::MelodyGlobalsWidget)
{
    ui->setupUi(this);
    // The form builds its children from their parent alone, so the context is passed on here.
    ui->fmWidget->setEditContext(context);
    ui->patchsetWidget->setEditContext(context);
    connect(ui->fmWidget, &OPLWidget::changed, this, &MelodyGlobalsWidget::fmChanged);
    connect(ui->patchsetWidget, &MelodyPatchsetWidget::changed, this, &MelodyGlobalsWidget::patchsetChanged);
    connect(ui->actionNew, &QAction::triggered, ui->fmWidget, &OPLWidget::newTriggered);
    connect(ui->actionOpen, &QAction::triggered, ui->fmWidget, &OPLWidget::openTriggered);
    connect(ui->actionSave, &QAction::triggered, ui->fmWidget, &OPLWidget::saveTriggered);
    connect(ui->actionClose, &QAction::triggered, this, &QWidget::close);
    ui->menubar->setNativeMenuBar(false);
    if (context)
        connect(context, &EditContext::projectChanged, this, &MelodyGlobalsWidget::doUpdate);
}

MelodyGlobalsWidget::~MelodyGlobalsWidget()
{
    delete ui;
}

void MelodyGlobalsWidget::setSettings(OPLSettings* tone)
{
    // The pointer is kept, not a copy: doUpdate() shows it again and fmChanged() edits it, so the
    // tone must outlive its use here.
    m_settings = tone;
    ui->fmWidget->setSettings(tone);
}

void MelodyGlobalsWidget::doUpdate()
{
    ui->fmWidget->setSettings(m_settings);
    // setPatchset() blocks the child's signals, so a refresh does not come back as a new command.
    if (application())
        ui->patchsetWidget->setPatchset(application()->project().opllType());
}

void MelodyGlobalsWidget::patchsetChanged()
{
    CommandHost* host = commandHost();
    if (!application() || !host)
        return;
    pushCommand(
        new EditProjectOPLLTypeCommand(host, application()->project(), ui->patchsetWidget->selectedPatchset()));
}

void MelodyGlobalsWidget::fmChanged()
{
    CommandHost* host = commandHost();
    if (!application() || !host || !m_settings)
        return;
    pushCommand(new EditOPLSettingsCommand(host, *m_settings, ui->fmWidget->settings()));
}

void MelodyGlobalsWidget::closeEvent(QCloseEvent* event)
{
    // Inside a sub-window the frame has to close along with the editor; elsewhere the cast gives
    // null and only this window closes.
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget()))
        window->close();
    QMainWindow::closeEvent(event);
}

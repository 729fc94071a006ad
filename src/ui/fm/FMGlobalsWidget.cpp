/*
 * Shows the project's LFO mode and turns a new choice into a command. A project change returns
 * through doUpdate, whose set call reports nothing, so the display and the commands cannot set
 * each other off in a loop.
 */
#include "ui/fm/FMGlobalsWidget.h"

#include "ui_FMGlobalsWidget.h"

#include "commands/ProjectCommands.h"
#include "device/Application.h"
#include "ui/common/EditContext.h"
#include <QMdiSubWindow>

#include <QCloseEvent>

FMGlobalsWidget::FMGlobalsWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
    , ui(new Ui::FMGlobalsWidget)
{
    ui->setupUi(this);
    ui->lfoWidget->set(application()->project().lfoMode());
    connect(ui->lfoWidget, &LFOWidget::changed, this, &FMGlobalsWidget::lfoModeChanged);
    connect(context, &EditContext::projectChanged, this, &FMGlobalsWidget::doUpdate);
}

FMGlobalsWidget::~FMGlobalsWidget()
{
    delete ui;
}

void FMGlobalsWidget::doUpdate()
{
    ui->lfoWidget->set(application()->project().lfoMode());
}

void FMGlobalsWidget::lfoModeChanged()
{
    const int mode = ui->lfoWidget->setting();
    CommandHost* host = commandHost();
    // The mode is -1 when the box shows no entry, which is not a choice to store. Choosing the
    // mode already in force pushes nothing.
    if (!host || mode < 0 || mode == application()->project().lfoMode())
        return;
    pushCommand(new EditProjectLFOModeCommand(host, application()->project(), mode));
}

void FMGlobalsWidget::closeEvent(QCloseEvent* event)
{
    // Inside an MDI area the parent is the frame around this widget, so the frame is closed along
    // with its content.
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget()))
        subWindow->close();
    QWidget::closeEvent(event);
}

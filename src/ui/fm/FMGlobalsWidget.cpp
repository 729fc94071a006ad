#include "ui/fm/FMGlobalsWidget.h"

#include "ui_FMGlobalsWidget.h"

#include "commands/ProjectCommands.h"
#include "device/Application.h"
#include "ui/common/CommandHostOf.h"
#include <QMdiSubWindow>

#include <QCloseEvent>

FMGlobalsWidget::FMGlobalsWidget(QWidget* parent, Application* app)
    : QWidget(parent)
    , ui(new Ui::FMGlobalsWidget)
    , app(app)
{
    ui->setupUi(this);
    ui->lfoWidget->set(app->project().lfoMode());
    connect(ui->lfoWidget, &LFOWidget::changed, this, &FMGlobalsWidget::lfoModeChanged);
}

FMGlobalsWidget::~FMGlobalsWidget()
{
    delete ui;
}

void FMGlobalsWidget::doUpdate()
{
    ui->lfoWidget->set(app->project().lfoMode());
}

void FMGlobalsWidget::lfoModeChanged()
{
    const int mode = ui->lfoWidget->setting();
    CommandHost* host = commandHostOf(app);
    if (!host || mode < 0 || mode == app->project().lfoMode())
        return;
    app->undoStack()->push(new EditProjectLFOModeCommand(host, app->project(), mode));
}

void FMGlobalsWidget::closeEvent(QCloseEvent* event)
{
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget()))
        subWindow->close();
    QWidget::closeEvent(event);
}

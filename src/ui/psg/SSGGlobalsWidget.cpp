#include "ui/psg/SSGGlobalsWidget.h"

#include "ui_SSGGlobalsWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "commands/ProjectCommands.h"
#include "device/Application.h"
#include "ui/common/CommandHostOf.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

SSGGlobalsWidget::SSGGlobalsWidget(QWidget* parent, Application* application)
    : QWidget(parent)
    , _ui(std::make_unique<Ui::SSGGlobalsWidget>())
    , _application(application)
{
    _ui->setupUi(this);
    doUpdate();
    connect(_ui->envShapeWidget, &SSGEnvelopeShapeWidget::changed, this, &SSGGlobalsWidget::envelopeShapeChanged);
    connect(_ui->envFreqWidget, &SSGEnvelopeFreqWidget::changed, this, &SSGGlobalsWidget::envelopeFrequencyChanged);
    connect(_ui->noiseFreqWidget, &SSGNoiseFreqWidget::changed, this, &SSGGlobalsWidget::noiseFrequencyChanged);
}

SSGGlobalsWidget::~SSGGlobalsWidget() = default;

void SSGGlobalsWidget::doUpdate()
{
    const Project& project = _application->project();
    _ui->envShapeWidget->set(project.ssgEnvelopeShape());
    _ui->envFreqWidget->set(project.ssgEnvelopeFrequency());
    _ui->noiseFreqWidget->set(project.ssgNoiseFrequency());
}

void SSGGlobalsWidget::envelopeShapeChanged()
{
    Project& project = _application->project();
    if (_ui->envShapeWidget->settings() == project.ssgEnvelopeShape())
        return;
    _application->undoStack()->push(new EditSSGEnvelopeSettingsCommand(
        commandHostOf(_application), project.ssgEnvelopeShape(), _ui->envShapeWidget->settings()));
}

void SSGGlobalsWidget::envelopeFrequencyChanged()
{
    Project& project = _application->project();
    if (_ui->envFreqWidget->setting() == project.ssgEnvelopeFrequency())
        return;
    _application->undoStack()->push(
        new EditProjectEnvelopeFrequencyCommand(commandHostOf(_application), project, _ui->envFreqWidget->setting()));
}

void SSGGlobalsWidget::noiseFrequencyChanged()
{
    Project& project = _application->project();
    if (_ui->noiseFreqWidget->setting() == project.ssgNoiseFrequency())
        return;
    _application->undoStack()->push(
        new EditProjectNoiseFrequencyCommand(commandHostOf(_application), project, _ui->noiseFreqWidget->setting()));
}

void SSGGlobalsWidget::closeEvent(QCloseEvent* event)
{
    // The sub-window closes its widget first when its frame is closed; a close under way returns at once.
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget()))
        subWindow->close();
    event->accept();
}

/*
 * Couples three editor widgets to the song-wide SSG values of the project. doUpdate() copies the
 * project's values into the editors, whose set() emits nothing; it runs at construction and on
 * each projectChanged. The other way round, an editor's changed() runs the matching slot, which
 * compares the editor with the project and pushes a command only if they differ.
 */
#include "ui/psg/SSGGlobalsWidget.h"

#include "ui_SSGGlobalsWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "commands/ProjectCommands.h"
#include "device/Application.h"
#include "ui/common/EditContext.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

SSGGlobalsWidget::SSGGlobalsWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
    , _ui(std::make_unique<Ui::SSGGlobalsWidget>())
{
    _ui->setupUi(this);
    doUpdate();
    connect(_ui->envShapeWidget, &SSGEnvelopeShapeWidget::changed, this, &SSGGlobalsWidget::envelopeShapeChanged);
    connect(_ui->envFreqWidget, &SSGEnvelopeFreqWidget::changed, this, &SSGGlobalsWidget::envelopeFrequencyChanged);
    connect(_ui->noiseFreqWidget, &SSGNoiseFreqWidget::changed, this, &SSGGlobalsWidget::noiseFrequencyChanged);
    // Each refresh overwrites what the editors show, so the project's values win over theirs.
    connect(context, &EditContext::projectChanged, this, &SSGGlobalsWidget::doUpdate);
}

SSGGlobalsWidget::~SSGGlobalsWidget() = default;

void SSGGlobalsWidget::doUpdate()
{
    const Project& project = application()->project();
    _ui->envShapeWidget->set(project.ssgEnvelopeShape());
    _ui->envFreqWidget->set(project.ssgEnvelopeFrequency());
    _ui->noiseFreqWidget->set(project.ssgNoiseFrequency());
}

void SSGGlobalsWidget::envelopeShapeChanged()
{
    Project& project = application()->project();
    // A shape equal to the stored one needs no command.
    if (_ui->envShapeWidget->settings() == project.ssgEnvelopeShape())
        return;
    // The project still holds the old shape here, so the command can be given both.
    pushCommand(new EditSSGEnvelopeSettingsCommand(
        commandHost(), project.ssgEnvelopeShape(), _ui->envShapeWidget->settings()));
}

void SSGGlobalsWidget::envelopeFrequencyChanged()
{
    Project& project = application()->project();
    if (_ui->envFreqWidget->setting() == project.ssgEnvelopeFrequency())
        return;
    // Takes the project itself and the new period; the project still holds the old one at this
    // point.
    pushCommand(
        new EditProjectEnvelopeFrequencyCommand(commandHost(), project, _ui->envFreqWidget->setting()));
}

void SSGGlobalsWidget::noiseFrequencyChanged()
{
    Project& project = application()->project();
    if (_ui->noiseFreqWidget->setting() == project.ssgNoiseFrequency())
        return;
    pushCommand(
        new EditProjectNoiseFrequencyCommand(commandHost(), project, _ui->noiseFreqWidget->setting()));
}

void SSGGlobalsWidget::closeEvent(QCloseEvent* event)
{
    // The sub-window closes its widget first when its frame is closed; a close under way returns at once.
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget()))
        subWindow->close();
    // Reached with or without a sub-window: qobject_cast gives null for another kind of parent or
    // none.
    event->accept();
}

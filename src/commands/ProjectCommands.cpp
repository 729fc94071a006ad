/*
 * Changes song-wide project values as undoable steps. Each edit holds the value before and after;
 * redo writes the new one, undo the old one, and both end with a window refresh. Most read the old
 * value from the project when built, so they must be built before it changes. The tempo, beats per
 * bar and play mode commands get it from the caller instead and ask the window for the project on
 * each run. The group at the end runs other commands as one undo step.
 */
#include "commands/ProjectCommands.h"

#include "commands/CommandHost.h"
#include "device/Vellophone.h"

#include <QCoreApplication>

#include <algorithm>

EditProjectLFOModeCommand::EditProjectLFOModeCommand(CommandHost* window, Project& project, int mode)
    : _window(window)
    , _project(&project)
    , _oldMode(project.lfoMode())
    , _newMode(mode)
{
    setText(QCoreApplication::translate("Commands", "edit LFO mode"));
}

void EditProjectLFOModeCommand::redo()
{
    _project->setLFOMode(_newMode);
    _window->doUpdate();
}

void EditProjectLFOModeCommand::undo()
{
    _project->setLFOMode(_oldMode);
    _window->doUpdate();
}

// The frequency is kept as given; no range is checked here or in the envelope command below.
EditProjectNoiseFrequencyCommand::EditProjectNoiseFrequencyCommand(CommandHost* window, Project& project,
                                                                   int frequency)
    : _window(window)
    , _project(&project)
    , _oldFrequency(project.ssgNoiseFrequency())
    , _newFrequency(frequency)
{
    setText(QCoreApplication::translate("Commands", "edit SSG noise frequency"));
}

void EditProjectNoiseFrequencyCommand::redo()
{
    _project->setSSGNoiseFrequency(_newFrequency);
    _window->doUpdate();
}

void EditProjectNoiseFrequencyCommand::undo()
{
    _project->setSSGNoiseFrequency(_oldFrequency);
    _window->doUpdate();
}

EditProjectEnvelopeFrequencyCommand::EditProjectEnvelopeFrequencyCommand(CommandHost* window, Project& project,
                                                                         int frequency)
    : _window(window)
    , _project(&project)
    , _oldFrequency(project.ssgEnvelopeFrequency())
    , _newFrequency(frequency)
{
    setText(QCoreApplication::translate("Commands", "edit SSG envelope frequency"));
}

void EditProjectEnvelopeFrequencyCommand::redo()
{
    _project->setSSGEnvelopeFrequency(_newFrequency);
    _window->doUpdate();
}

void EditProjectEnvelopeFrequencyCommand::undo()
{
    _project->setSSGEnvelopeFrequency(_oldFrequency);
    _window->doUpdate();
}

EditProjectOPLLTypeCommand::EditProjectOPLLTypeCommand(CommandHost* window, Project& project, OPLL::Type type)
    : _window(window)
    , _project(&project)
    , _oldType(project.opllType())
    , _newType(type)
{
    setText(QCoreApplication::translate("Commands", "edit melody implementation"));
}

// Shared by redo and undo, so that the project and the device change together in both directions.
void EditProjectOPLLTypeCommand::apply(OPLL::Type type)
{
    _project->setOpllType(type);
    // vellophone() may give null; then just the project changes.
    if (Vellophone* device = _window->vellophone())
        device->setOPLLPatchset(type);
    _window->doUpdate();
}

void EditProjectOPLLTypeCommand::redo()
{
    apply(_newType);
}

void EditProjectOPLLTypeCommand::undo()
{
    apply(_oldType);
}

SetProjectInfoCommand::SetProjectInfoCommand(CommandHost* window, Project& project, const Project::Info& info,
                                             bool showInfoOnOpen)
    : _window(window)
    , _project(&project)
    , _oldInfo(project.info())
    , _newInfo(info)
    , _oldShowInfoOnOpen(project.showInfoOnOpen())
    , _newShowInfoOnOpen(showInfoOnOpen)
{
    setText(QCoreApplication::translate("Commands", "set project info"));
}

// info() gives a reference, so the whole struct is replaced at once. The flag for showing it
// travels along, so one undo takes back both.
void SetProjectInfoCommand::redo()
{
    _project->info() = _newInfo;
    _project->showInfoOnOpen(_newShowInfoOnOpen);
    _window->doUpdate();
}

void SetProjectInfoCommand::undo()
{
    _project->info() = _oldInfo;
    _project->showInfoOnOpen(_oldShowInfoOnOpen);
    _window->doUpdate();
}

SetProjectPCMFileCommand::SetProjectPCMFileCommand(CommandHost* window, Project& project, const QString& path)
    : _window(window)
    , _project(&project)
    , _oldPath(project.pcmFile())
    , _newPath(path)
{
}

void SetProjectPCMFileCommand::redo()
{
    _project->setPCMFile(_newPath);
    _window->doUpdate();
}

void SetProjectPCMFileCommand::undo()
{
    _project->setPCMFile(_oldPath);
    _window->doUpdate();
}

// Both values are clamped, so an oldTempo of 0 comes back as 1 on undo. As the old value is passed
// in, the project may already hold the new tempo when the command is built.
SetProjectTempoCommand::SetProjectTempoCommand(CommandHost* window, int oldTempo, int newTempo)
    : _window(window)
    , _oldTempo(std::max(1, oldTempo))
    , _newTempo(std::max(1, newTempo))
{
    setText(QCoreApplication::translate("Commands", "set tempo"));
}

// The project is looked up through the window on each call, so no project pointer is kept between
// calls.
void SetProjectTempoCommand::redo()
{
    _window->project().setTempo(_newTempo);
    _window->doUpdate();
}

void SetProjectTempoCommand::undo()
{
    _window->project().setTempo(_oldTempo);
    _window->doUpdate();
}

// Clamped like the tempo: 0 or -3 becomes 1 and 4 stays 4, with no upper limit here.
SetProjectBeatsPerBarCommand::SetProjectBeatsPerBarCommand(CommandHost* window, int oldBeatsPerBar,
                                                           int newBeatsPerBar)
    : _window(window)
    , _oldBeatsPerBar(std::max(1, oldBeatsPerBar))
    , _newBeatsPerBar(std::max(1, newBeatsPerBar))
{
    setText(QCoreApplication::translate("Commands", "set beats per bar"));
}

void SetProjectBeatsPerBarCommand::redo()
{
    _window->project().setBeatsPerBar(_newBeatsPerBar);
    _window->doUpdate();
}

void SetProjectBeatsPerBarCommand::undo()
{
    _window->project().setBeatsPerBar(_oldBeatsPerBar);
    _window->doUpdate();
}

SetProjectModeCommand::SetProjectModeCommand(CommandHost* window, Project::PlayMode oldMode,
                                             Project::PlayMode newMode)
    : _window(window)
    , _oldMode(oldMode)
    , _newMode(newMode)
{
    setText(QCoreApplication::translate("Commands", "set play mode"));
}

void SetProjectModeCommand::redo()
{
    _window->project().setPlayMode(_newMode);
    _window->doUpdate();
}

void SetProjectModeCommand::undo()
{
    _window->project().setPlayMode(_oldMode);
    _window->doUpdate();
}

// Takes the list over: the commands must come from new, must not be null, and must not also be
// pushed or deleted elsewhere.
UpdateGroupCommand::UpdateGroupCommand(CommandHost* window, QList<QUndoCommand*> commands)
    : _window(window)
    , _commands(std::move(commands))
{
}

// Each command's own destructor decides, by its own done or undone state, whether to free the
// objects it holds, as the playlist's add and remove commands do.
UpdateGroupCommand::~UpdateGroupCommand()
{
    qDeleteAll(_commands);
}

// Runs the commands in list order, since a later one may build on what an earlier one did. The
// refresh waits until the last is done; an empty list still refreshes.
void UpdateGroupCommand::redo()
{
    for (QUndoCommand* command : std::as_const(_commands)) {
        command->redo();
    }
    _window->doUpdate();
}

void UpdateGroupCommand::undo()
{
    // Backwards, so that two commands on one object end where the first began.
    for (auto it = _commands.crbegin(); it != _commands.crend(); ++it) {
        (*it)->undo();
    }
    _window->doUpdate();
}

#pragma once

// Commands on song-wide values, and the group that runs many commands as one step.

#include "model/OPLL.h"
#include "model/Project.h"

#include <QList>
#include <QString>
#include <QUndoCommand>

class CommandHost;

class EditProjectLFOModeCommand : public QUndoCommand
{
public:
    EditProjectLFOModeCommand(CommandHost* window, Project& project, int mode);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Project* _project;
    int _oldMode;
    int _newMode;
};

class EditProjectNoiseFrequencyCommand : public QUndoCommand
{
public:
    EditProjectNoiseFrequencyCommand(CommandHost* window, Project& project, int frequency);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Project* _project;
    int _oldFrequency;
    int _newFrequency;
};

class EditProjectEnvelopeFrequencyCommand : public QUndoCommand
{
public:
    EditProjectEnvelopeFrequencyCommand(CommandHost* window, Project& project, int frequency);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Project* _project;
    int _oldFrequency;
    int _newFrequency;
};

// The YM2413 patch set; an emulated device (alone or in a pair) follows at once, without a compile.
class EditProjectOPLLTypeCommand : public QUndoCommand
{
public:
    EditProjectOPLLTypeCommand(CommandHost* window, Project& project, OPLL::Type type);
    void undo() override;
    void redo() override;

private:
    void apply(OPLL::Type type);

    CommandHost* _window;
    Project* _project;
    OPLL::Type _oldType;
    OPLL::Type _newType;
};

class SetProjectInfoCommand : public QUndoCommand
{
public:
    SetProjectInfoCommand(CommandHost* window, Project& project, const Project::Info& info, bool showInfoOnOpen);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Project* _project;
    Project::Info _oldInfo;
    Project::Info _newInfo;
    bool _oldShowInfoOnOpen;
    bool _newShowInfoOnOpen;
};

// Undo gives back the path in the form the project stored it (a bare name for a ROM beside the project).
class SetProjectPCMFileCommand : public QUndoCommand
{
public:
    SetProjectPCMFileCommand(CommandHost* window, Project& project, const QString& path);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Project* _project;
    QString _oldPath;
    QString _newPath;
};

// The tempo and beats per bar are divisors further on: values below 1 are taken as 1.
class SetProjectTempoCommand : public QUndoCommand
{
public:
    SetProjectTempoCommand(CommandHost* window, int oldTempo, int newTempo);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _oldTempo;
    int _newTempo;
};

class SetProjectBeatsPerBarCommand : public QUndoCommand
{
public:
    SetProjectBeatsPerBarCommand(CommandHost* window, int oldBeatsPerBar, int newBeatsPerBar);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _oldBeatsPerBar;
    int _newBeatsPerBar;
};

class SetProjectModeCommand : public QUndoCommand
{
public:
    SetProjectModeCommand(CommandHost* window, Project::PlayMode oldMode, Project::PlayMode newMode);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Project::PlayMode _oldMode;
    Project::PlayMode _newMode;
};

// Runs its commands (owned) as one step with one refresh; they are built not to refresh by themselves.
class UpdateGroupCommand : public QUndoCommand
{
public:
    UpdateGroupCommand(CommandHost* window, QList<QUndoCommand*> commands);
    ~UpdateGroupCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    QList<QUndoCommand*> _commands;
};

#pragma once

// Commands on the channel list and on one channel's name, type, state and common settings. Channels move
// in memory as the list changes, so every command finds its channel by index each time it runs.

#include "commands/CommandHost.h"
#include "model/Channel.h"

#include <QList>
#include <QString>
#include <QUndoCommand>

#include <memory>

class MoveChannelUpCommand : public QUndoCommand
{
public:
    MoveChannelUpCommand(CommandHost* window, int index);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _index;
};

class MoveChannelDownCommand : public QUndoCommand
{
public:
    MoveChannelDownCommand(CommandHost* window, int index);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _index;
};

// Holds the removed channel, with its settings object and its track in every pattern, while done.
class DeleteChannelCommand : public QUndoCommand
{
public:
    DeleteChannelCommand(CommandHost* window, const Channel& channel, int index);
    ~DeleteChannelCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _index;
    Channel _channel;
    ChannelTracks _tracks;
    bool _done = false;
};

// Whether count more channels fit under the ceiling the project reader holds to: a project with more
// would save but never open again. When they do not, the host's status line says so. Every command that
// adds channels checks it before it changes anything; callers check first so that nothing is pushed.
bool roomForChannels(CommandHost* host, int count = 1);
// What the status line then says: "A project holds at most 1,024 channels."
QString channelCeilingText();

// Appends a channel; its undo keeps the channel (settings, name, state, tracks) so a redo brings the very
// same one back. In a full project it adds nothing and makes itself obsolete: no undo step.
class AddChannelCommand : public QUndoCommand
{
public:
    explicit AddChannelCommand(CommandHost* window);
    ~AddChannelCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Channel _channel;
    ChannelTracks _tracks;
    bool _created = false;
    bool _done = false;
};

// Undo gives the channel back its very settings object and the track settings changes the type change
// dropped; a later redo the settings object the first redo made.
class SetChannelTypeCommand : public QUndoCommand
{
public:
    SetChannelTypeCommand(CommandHost* window, Channel& channel, Channel::Type type);
    ~SetChannelTypeCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _index;
    Channel::Type _oldType;
    Channel::Type _newType;
    std::shared_ptr<ChannelSettings> _oldSettings;
    std::shared_ptr<ChannelSettings> _newSettings;
    TrackSettingsChanges _removed;
    bool _done = false;
};

class SetChannelNameCommand : public QUndoCommand
{
public:
    SetChannelNameCommand(CommandHost* window, Channel& channel, const QString& name);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _index;
    QString _oldName;
    QString _newName;
};

// Mute and solo: a command with merge set joins the one below it, so a solo is one step.
class SetChannelEnabledCommand : public QUndoCommand
{
public:
    SetChannelEnabledCommand(CommandHost* window, Channel& channel, bool enabled, bool merge);
    void undo() override;
    void redo() override;
    int id() const override { return 'E'; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    CommandHost* _window;
    QList<int> _channels;
    QList<bool> _oldStates;
    QList<bool> _newStates;
    bool _merge;
};

class SetChannelPitchRangeCommand : public QUndoCommand
{
public:
    SetChannelPitchRangeCommand(CommandHost* window, Channel& channel, int range);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _index;
    int _oldRange;
    int _newRange;
};

class SetChannelOctaveOffsetCommand : public QUndoCommand
{
public:
    SetChannelOctaveOffsetCommand(CommandHost* window, Channel& channel, int offset);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _index;
    int _oldOffset;
    int _newOffset;
};

class EditChannelVolumeCommand : public QUndoCommand
{
public:
    EditChannelVolumeCommand(CommandHost* window, int index, int volume);
    void undo() override;
    void redo() override;
    int id() const override { return 'V'; }
    // Same channel: one step per turn of the dial.
    bool mergeWith(const QUndoCommand* other) override;

private:
    CommandHost* _window;
    int _index;
    int _oldVolume;
    int _newVolume;
};

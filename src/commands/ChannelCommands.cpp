/*
 * Applies and reverts edits to the channel list and to single channels through a CommandHost, for
 * use on a QUndoStack. Constructors record an index plus the old and new values; pushing runs
 * redo(), which makes the change, and undo() plays it back. Commands that take a channel or
 * settings changes out of the project also carry the removed objects, and _done records which side
 * owns them at that moment. That flag decides what a destructor may delete, so it has to change
 * together with every hand-over.
 */
#include "commands/ChannelCommands.h"

#include "model/ChannelSettings.h"
#include "model/LoadCheck.h"
#include "model/Project.h"
#include "model/Track.h"

#include <QCoreApplication>

namespace {

// Used by constructors only, while the caller's reference is still good; later runs go through
// channelAt with the stored index.
int indexOf(CommandHost* window, const Channel& channel)
{
    return window->project().indexOfChannel(channel);
}

Channel& channelAt(CommandHost* window, int index)
{
    return window->project().getChannel(index);
}

} // namespace

MoveChannelUpCommand::MoveChannelUpCommand(CommandHost* window, int index)
    : _window(window)
    , _index(index)
{
    setText(QCoreApplication::translate("Commands", "move channel up"));
}

void MoveChannelUpCommand::redo()
{
    _window->moveChannelUp(_index);
}

void MoveChannelUpCommand::undo()
{
    // After redo the channel sits one place higher: one moved up from index 3 is now at 2, so it
    // is index 2 that moves down again.
    _window->moveChannelDown(_index - 1);
}

MoveChannelDownCommand::MoveChannelDownCommand(CommandHost* window, int index)
    : _window(window)
    , _index(index)
{
    setText(QCoreApplication::translate("Commands", "move channel down"));
}

void MoveChannelDownCommand::redo()
{
    _window->moveChannelDown(_index);
}

void MoveChannelDownCommand::undo()
{
    _window->moveChannelUp(_index + 1);
}

// The channel argument is not needed: redo() receives the removed channel from the host.
DeleteChannelCommand::DeleteChannelCommand(CommandHost* window, const Channel&, int index)
    : _window(window)
    , _index(index)
{
    setText(QCoreApplication::translate("Commands", "delete channel"));
}

DeleteChannelCommand::~DeleteChannelCommand()
{
    // The tracks belong to the command only while the deletion stands; after an undo the project
    // has them back.
    if (_done) {
        qDeleteAll(_tracks);
    }
}

void DeleteChannelCommand::redo()
{
    _tracks.clear();
    _channel = _window->deleteChannel(_index, &_tracks);
    _done = true;
    _window->doUpdate();
}

void DeleteChannelCommand::undo()
{
    _window->addChannel(_index, _channel, _tracks);
    // Forgets the pointers without deleting the tracks, which the project holds again.
    _tracks.clear();
    // The project shares the settings object now; the command keeps no hold on it while undone.
    _channel = Channel();
    _done = false;
    _window->doUpdate();
}

bool roomForChannels(CommandHost* host, int count)
{
    // Subtracting on the constant's side keeps the sum from overflowing. With count 2, a project
    // of 1,022 channels passes and one of 1,023 is refused.
    if (host->channels() <= LoadCheck::kMaxChannels - count) {
        return true;
    }
    host->setStatusMessage(channelCeilingText());
    return false;
}

QString channelCeilingText()
{
    // The number is spelled out in the translated text, so a changed ceiling stops the build until
    // the text follows.
    static_assert(LoadCheck::kMaxChannels == 1024, "the text names the ceiling");
    return QCoreApplication::translate("Commands", "A project holds at most 1,024 channels.");
}

AddChannelCommand::AddChannelCommand(CommandHost* window)
    : _window(window)
{
    setText(QCoreApplication::translate("Commands", "add channel"));
}

AddChannelCommand::~AddChannelCommand()
{
    // The reverse of DeleteChannelCommand: here the tracks are held while the command is undone.
    // If redo() never added a channel, the list is empty and nothing is deleted.
    if (!_done) {
        qDeleteAll(_tracks);
    }
}

void AddChannelCommand::redo()
{
    if (!_created) {
        if (!roomForChannels(_window)) {
            // QUndoStack deletes an obsolete command after running its redo(), so it leaves no
            // step behind.
            setObsolete(true);
            return;
        }
        _created = true;
        _window->addChannel();
    } else {
        // Only the first run makes a new channel. Later runs insert the kept one at channels(),
        // one past the last index, which appends it.
        _window->addChannel(_window->channels(), _channel, _tracks);
        _tracks.clear();
        _channel = Channel();
    }
    _done = true;
}

void AddChannelCommand::undo()
{
    // The added channel is the last one whenever this undo runs.
    _tracks.clear();
    _channel = _window->deleteChannel(_window->channels() - 1, &_tracks);
    _done = false;
}

SetChannelTypeCommand::SetChannelTypeCommand(CommandHost* window, Channel& channel, Channel::Type type)
    : _window(window)
    , _index(indexOf(window, channel))
    , _oldType(channel.type())
    , _newType(type)
{
    setText(QCoreApplication::translate("Commands", "set channel type"));
}

SetChannelTypeCommand::~SetChannelTypeCommand()
{
    // While done the dropped settings changes are out of their tracks and ours alone.
    if (_done) {
        for (const auto& [track, change] : std::as_const(_removed)) {
            delete change;
        }
    }
}

void SetChannelTypeCommand::redo()
{
    // Must be read before setChannelType replaces the object, and only on the first run; the
    // shared handle keeps the old settings alive meanwhile.
    if (!_oldSettings) {
        _oldSettings = channelAt(_window, _index).settingsHandle();
    }
    _removed.clear();
    _window->setChannelType(_index, _newType, _newSettings, &_removed);
    // The first run passes a null handle and picks up the object the channel has afterwards; later
    // redos pass that same object in.
    if (!_newSettings) {
        _newSettings = channelAt(_window, _index).settingsHandle();
    }
    _done = true;
}

void SetChannelTypeCommand::undo()
{
    // The settings changes made for the new type were taken out again by their own undos.
    _window->setChannelType(_index, _oldType, _oldSettings, nullptr);
    // Each change goes back to the track it came from by raw pointer, so those very track objects
    // must still exist when this runs. Clearing the list afterwards gives up ownership.
    for (const auto& [track, change] : std::as_const(_removed)) {
        track->settingsChanges().append(change);
    }
    _removed.clear();
    _done = false;
    _window->doUpdate();
}

SetChannelNameCommand::SetChannelNameCommand(CommandHost* window, Channel& channel, const QString& name)
    : _window(window)
    , _index(indexOf(window, channel))
    , _oldName(channel.name())
    , _newName(name)
{
    setText(QCoreApplication::translate("Commands", "set channel name"));
}

void SetChannelNameCommand::redo()
{
    channelAt(_window, _index).setName(_newName);
    _window->doUpdate();
}

void SetChannelNameCommand::undo()
{
    channelAt(_window, _index).setName(_oldName);
    _window->doUpdate();
}

SetChannelEnabledCommand::SetChannelEnabledCommand(CommandHost* window, Channel& channel, bool enabled,
                                                   bool merge)
    : _window(window)
    , _channels {indexOf(window, channel)}
    , _oldStates {channel.enabled()}
    , _newStates {enabled}
    , _merge(merge)
{
    setText(QCoreApplication::translate("Commands", "set channel enabled"));
}

void SetChannelEnabledCommand::redo()
{
    // The three lists run in parallel, one entry per merged command. Going forwards lets the
    // latest entry for a channel win.
    for (int i = 0; i < _channels.size(); ++i) {
        channelAt(_window, _channels[i]).setEnabled(_newStates[i]);
    }
    _window->doUpdate();
}

void SetChannelEnabledCommand::undo()
{
    // Backwards, so that a channel named twice ends in its state from before the first entry.
    for (int i = int(_channels.size()) - 1; i >= 0; --i) {
        channelAt(_window, _channels[i]).setEnabled(_oldStates[i]);
    }
    _window->doUpdate();
}

bool SetChannelEnabledCommand::mergeWith(const QUndoCommand* other)
{
    const auto* enabled = dynamic_cast<const SetChannelEnabledCommand*>(other);
    // The newer command's flag decides, not this one's. Its redo() has already run when the stack
    // offers it here, so joining only has to record its entries.
    if (!enabled || !enabled->_merge) {
        return false;
    }
    _channels.append(enabled->_channels);
    _oldStates.append(enabled->_oldStates);
    _newStates.append(enabled->_newStates);
    return true;
}

SetChannelPitchRangeCommand::SetChannelPitchRangeCommand(CommandHost* window, Channel& channel, int range)
    : _window(window)
    , _index(indexOf(window, channel))
    , _oldRange(channel.settings()->pitchRange())
    , _newRange(range)
{
    setText(QCoreApplication::translate("Commands", "set channel pitch range"));
}

void SetChannelPitchRangeCommand::redo()
{
    // Settings are looked up on each run, not kept as a pointer, because a type change swaps the
    // channel's settings object.
    channelAt(_window, _index).settings()->setPitchRange(_newRange);
    _window->doUpdate();
}

void SetChannelPitchRangeCommand::undo()
{
    channelAt(_window, _index).settings()->setPitchRange(_oldRange);
    _window->doUpdate();
}

SetChannelOctaveOffsetCommand::SetChannelOctaveOffsetCommand(CommandHost* window, Channel& channel, int offset)
    : _window(window)
    , _index(indexOf(window, channel))
    , _oldOffset(channel.settings()->octaveOffset())
    , _newOffset(offset)
{
    setText(QCoreApplication::translate("Commands", "set channel octave offset"));
}

void SetChannelOctaveOffsetCommand::redo()
{
    channelAt(_window, _index).settings()->setOctaveOffset(_newOffset);
    _window->doUpdate();
}

void SetChannelOctaveOffsetCommand::undo()
{
    channelAt(_window, _index).settings()->setOctaveOffset(_oldOffset);
    _window->doUpdate();
}

// Reads the old volume from the host, so the command must be built before the volume changes.
EditChannelVolumeCommand::EditChannelVolumeCommand(CommandHost* window, int index, int volume)
    : _window(window)
    , _index(index)
    , _oldVolume(window->getChannelVolume(index))
    , _newVolume(volume)
{
    setText(QCoreApplication::translate("Commands", "edit volume"));
}

void EditChannelVolumeCommand::redo()
{
    _window->setChannelVolume(_index, _newVolume);
}

void EditChannelVolumeCommand::undo()
{
    _window->setChannelVolume(_index, _oldVolume);
}

bool EditChannelVolumeCommand::mergeWith(const QUndoCommand* other)
{
    const auto* volume = dynamic_cast<const EditChannelVolumeCommand*>(other);
    if (!volume || volume->_index != _index) {
        return false;
    }
    // Only the target moves on; _oldVolume stays. Steps 80 to 90 and 90 to 95 become one from 80
    // to 95, and undo returns to 80.
    _newVolume = volume->_newVolume;
    return true;
}

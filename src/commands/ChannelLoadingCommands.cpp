/*
 * Turns a loaded instrument or MIDI file into project channels, building each undo step out of
 * smaller commands run in a fixed order. The first redo creates the children one at a time, since
 * each looks up what the one before it made; later redos replay those same objects, and undo walks
 * them in reverse. Children keep indexes and pointers into the project, so they rely on the
 * project being in the state they were made in, which the undo stack's strict ordering provides.
 * The MIDI command stacks one track command per channel and hands them a host that swallows
 * refreshes.
 */
#include "commands/ChannelLoadingCommands.h"

#include "commands/ChannelCommands.h"
#include "commands/ChannelSettingsCommands.h"
#include "commands/CommandHost.h"
#include "commands/NoteCommands.h"
#include "midi/MIDI.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"
#include "model/LoadCheck.h"
#include "model/Pattern.h"
#include "model/Project.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

namespace {

QString setChannelSettingsText()
{
    return QCoreApplication::translate("Commands", "set channel settings");
}

// Reads the channel count at the time of the call, so it has to run after the add step's redo:
// with 5 channels before the add, the count is then 6 and index 5 is the new one. The project must
// hold at least one channel, or the index would be -1.
Channel& lastChannel(CommandHost* window)
{
    Project& project = window->project();
    return project.getChannel(project.channelCount() - 1);
}

// What differs between the types a loaded instrument can make a channel.
std::unique_ptr<QUndoCommand> settingsCommand(CommandHost* window, Channel& channel, const FMChannelSettings& value)
{
    // The cast is unchecked. It holds because SetTypedChannelCommand::redo() changes the channel's
    // type first when it differs from the type of the value.
    auto* target = static_cast<FMChannelSettings*>(channel.settings());
    return std::make_unique<SetFMChannelSettingsCommand>(window, *target, value);
}

std::unique_ptr<QUndoCommand> settingsCommand(CommandHost* window, Channel& channel, const PCMChannelSettings& value)
{
    auto* target = static_cast<PCMChannelSettings*>(channel.settings());
    // The false is the merge flag. This command is a child owned by the composite and is not
    // pushed on the stack itself, so it has no neighbour to join.
    return std::make_unique<SetPCMChannelSettingsCommand>(window, *target, value, false);
}

// Only the argument's static type matters: the overload lets the templates below pick the channel
// type at compile time.
Channel::Type typeOf(const FMChannelSettings&)
{
    return Channel::FM;
}

Channel::Type typeOf(const PCMChannelSettings&)
{
    return Channel::PCM;
}

QString addText(const FMChannelSettings&)
{
    return QCoreApplication::translate("Commands", "add FM channel");
}

QString addText(const PCMChannelSettings&)
{
    return QCoreApplication::translate("Commands", "add PCM channel");
}

} // namespace

// Keeps the channel's index rather than a reference, so the first redo looks the channel up in the
// project as it is then.
template <typename Settings>
SetTypedChannelCommand<Settings>::SetTypedChannelCommand(CommandHost* window, Channel& channel, Settings settings,
                                                         const QString& name)
    : _window(window)
    , _index(window->project().indexOfChannel(channel))
    , _settings(std::move(settings))
    , _name(name)
{
    setText(setChannelSettingsText());
}

// Members go in reverse order of declaration: the name step, the settings step, then the type step
// that put the settings step's target in place.
template <typename Settings>
SetTypedChannelCommand<Settings>::~SetTypedChannelCommand() = default;

template <typename Settings>
void SetTypedChannelCommand<Settings>::redo()
{
    // The settings step is the one child made on every first redo, so it marks whether there is
    // something to replay. The type step goes first: the settings step holds the address of the
    // object that was in the channel after the type change.
    if (_settingsCommand) {
        if (_typeCommand) {
            _typeCommand->redo();
        }
        _settingsCommand->redo();
        if (_nameCommand) {
            _nameCommand->redo();
        }
        _window->doUpdate();
        return;
    }
    Channel& channel = _window->project().getChannel(_index);
    const Channel::Type type = typeOf(_settings);
    // An FM instrument loaded into an FM channel needs no type step; _typeCommand then stays null,
    // which is why redo and undo test it.
    if (channel.type() != type) {
        _typeCommand = std::make_unique<SetChannelTypeCommand>(_window, channel, type);
        _typeCommand->redo();
    }
    // The type change replaced the channel's settings object.
    _settingsCommand = settingsCommand(_window, _window->project().getChannel(_index), _settings);
    _settingsCommand->redo();
    if (!_name.isEmpty()) {
        _nameCommand = std::make_unique<SetChannelNameCommand>(_window, _window->project().getChannel(_index), _name);
        _nameCommand->redo();
    }
    _window->doUpdate();
}

// Reverse order of redo: the settings step must write its old value while its target is still the
// channel's settings object, before the type step swaps that out. It is called without a null
// test, as undo only ever follows a redo.
template <typename Settings>
void SetTypedChannelCommand<Settings>::undo()
{
    if (_nameCommand) {
        _nameCommand->undo();
    }
    _settingsCommand->undo();
    if (_typeCommand) {
        _typeCommand->undo();
    }
    _window->doUpdate();
}

template <typename Settings>
AddTypedChannelCommand<Settings>::AddTypedChannelCommand(CommandHost* window, const Settings& settings,
                                                         const QString& name)
    : _window(window)
    , _settings(settings)
    , _name(name)
{
    setText(addText(settings));
}

// Defined here because the header only forward-declares AddChannelCommand, and unique_ptr needs
// the complete type to delete it.
template <typename Settings>
AddTypedChannelCommand<Settings>::~AddTypedChannelCommand()
{
    // The settings step edits the channel the add step made: it goes first.
    _setCommand.reset();
    _addCommand.reset();
}

template <typename Settings>
void AddTypedChannelCommand<Settings>::redo()
{
    if (_addCommand) {
        _addCommand->redo();
        _setCommand->redo();
        return;
    }
    // QUndoStack deletes a command that is obsolete after its push, so undo() is not reached with
    // both children still null.
    if (!roomForChannels(_window)) {
        setObsolete(true);
        return;
    }
    _addCommand = std::make_unique<AddChannelCommand>(_window);
    _addCommand->redo();
    // Can only be built after the add step has run: its constructor asks for the index of the
    // channel that step appended. That index is right again on later redos, because undo has
    // brought the channel count back.
    _setCommand = std::make_unique<SetTypedChannelCommand<Settings>>(_window, lastChannel(_window), _settings, _name);
    _setCommand->redo();
}

template <typename Settings>
void AddTypedChannelCommand<Settings>::undo()
{
    _setCommand->undo();
    _addCommand->undo();
}

// The template bodies live in this source file, so other units link against these instantiations.
// A further settings type needs its own pair here and its own overloads of settingsCommand, typeOf
// and addText.
template class SetTypedChannelCommand<FMChannelSettings>;
template class SetTypedChannelCommand<PCMChannelSettings>;
template class AddTypedChannelCommand<FMChannelSettings>;
template class AddTypedChannelCommand<PCMChannelSettings>;

AddTrackCommand::AddTrackCommand(CommandHost* window, const QList<Track::Item*>& items, const QString& name)
    : AddTrackCommand(window, items, {}, name)
{
}

AddTrackCommand::AddTrackCommand(CommandHost* window, const QList<Track::Item*>& items,
                                 const QList<Track::PitchChange*>& pitchChanges, const QString& name)
    : _window(window)
    , _items(items)
    , _pitchChanges(pitchChanges)
    , _name(name)
{
    setText(QCoreApplication::translate("Commands", "add track"));
}

AddTrackCommand::~AddTrackCommand()
{
    // Also the case after a redo that found no room. Once the items step exists, the items are
    // left to it and must not be deleted here.
    if (!_itemsCommand) {
        // Never redone: the handed-over items are ours alone.
        qDeleteAll(_items);
        qDeleteAll(_pitchChanges);
    }
    // Reverse order of creation, so the step that edits the track goes before the one that made
    // the channel. Deleting a null pointer does nothing.
    delete _itemsCommand;
    delete _nameCommand;
    delete _addCommand;
}

void AddTrackCommand::redo()
{
    if (_addCommand) {
        _addCommand->redo();
        _nameCommand->redo();
        _itemsCommand->redo();
        // Uses the pointer stored by the first redo, so it relies on the add step bringing back
        // the same Track object.
        _track->usePianoRoll();
        return;
    }
    if (!roomForChannels(_window)) {
        setObsolete(true);
        return;
    }
    _addCommand = new AddChannelCommand(_window);
    _addCommand->redo();
    _nameCommand = new SetChannelNameCommand(_window, lastChannel(_window), _name);
    _nameCommand->redo();
    Project& project = _window->project();
    // Tracks in a pattern are indexed like the channels, so the new channel's track has the last
    // index.
    _track = project.getFrontPattern()->getTrack(project.channelCount() - 1);
    _itemsCommand = new AddTrackItemsCommand(_window, *_track, 0.0f, _items, _pitchChanges, false);
    _itemsCommand->redo();
    _track->usePianoRoll();
}

void AddTrackCommand::undo()
{
    _itemsCommand->undo();
    _nameCommand->undo();
    _addCommand->undo();
}

// Passes every edit on to the window but the full refresh, which the command makes once at its end.
class LoadMultiTrackMIDICommand::QuietHost : public CommandHost
{
public:
    explicit QuietHost(CommandHost* host) : _host(host) {}

    Project& project() override { return _host->project(); }
    Vellophone* vellophone() override { return _host->vellophone(); }
    void doUpdate() override {}
    // The instrument editors' refresh is dropped too: the doUpdate() that closes redo and undo
    // covers every view.
    void channelSettingsUpdated() override {}
    void moveChannelUp(int index) override { _host->moveChannelUp(index); }
    void moveChannelDown(int index) override { _host->moveChannelDown(index); }
    Channel deleteChannel(int index, ChannelTracks* tracks) override { return _host->deleteChannel(index, tracks); }
    void addChannel(int index, const Channel& channel, const ChannelTracks& tracks) override
    {
        _host->addChannel(index, channel, tracks);
    }
    void addChannel() override { _host->addChannel(); }
    int getChannelVolume(int index) override { return _host->getChannelVolume(index); }
    void setChannelVolume(int index, int volume) override { _host->setChannelVolume(index, volume); }
    void setChannelType(int index, Channel::Type type, const std::shared_ptr<ChannelSettings>& settings,
                        TrackSettingsChanges* removed) override
    {
        _host->setChannelType(index, type, settings, removed);
    }
    int channels() const override { return _host->channels(); }
    void movePatternUp(int index) override { _host->movePatternUp(index); }
    void movePatternDown(int index) override { _host->movePatternDown(index); }
    Pattern* deletePattern(int index, QList<Playlist::Item*>& items) override
    {
        return _host->deletePattern(index, items);
    }
    void insertPattern(int index, Pattern* pattern, const QList<Playlist::Item*>& items) override
    {
        _host->insertPattern(index, pattern, items);
    }
    void setStatusMessage(const QString& text) override { _host->setStatusMessage(text); }

private:
    // Not owned; it must outlive the command.
    CommandHost* _host;
};

LoadMultiTrackMIDICommand::LoadMultiTrackMIDICommand(CommandHost* window, const QString& path)
    : _window(window)
    , _quietHost(std::make_unique<QuietHost>(window))
    , _path(path)
{
    setText(QCoreApplication::translate("Commands", "load MIDI file"));
}

// With _midi already set, load() never opens the path.
LoadMultiTrackMIDICommand::LoadMultiTrackMIDICommand(CommandHost* window, std::unique_ptr<MIDIFile> midi)
    : LoadMultiTrackMIDICommand(window, QString())
{
    _midi = std::move(midi);
}

LoadMultiTrackMIDICommand::~LoadMultiTrackMIDICommand()
{
    // Runs before the members are destroyed, so the children go while the _quietHost they point to
    // still exists.
    qDeleteAll(_children);
}

// Converts the file and redoes each child on the spot. The free room is worked out once, before
// any child adds a channel, so it is compared with the number of children and not with the growing
// channel count.
void LoadMultiTrackMIDICommand::load()
{
    if (!_midi) {
        QFile file(_path);
        _midi = std::make_unique<MIDIFile>(file);
    }
    // Converted once: the chunks are not needed after this.
    const std::unique_ptr<MIDIFile> midi = std::move(_midi);
    // A reference into midi, which therefore has to live until the end of this method.
    const QList<MIDIChunk*>& chunks = midi->chunks();

    const MIDIHeader* header = midi->header();
    // No children are made, so redo() marks the command obsolete and reports 0 tracks.
    if (!header) {
        return;
    }

    // What the project reader opens: the loaded project must save and open again.
    const int room = std::max(0, LoadCheck::kMaxChannels - _window->project().channelCount());
    // Rises only for loaded tracks without a name: "Piano", unnamed, "Bass", unnamed become
    // "Piano", "Track #1", "Bass", "Track #2".
    int unnamed = 1;
    // False once the project is full: the remaining tracks are then only counted, not converted.
    auto hasRoom = [&] { return _children.size() < room; };
    // Takes over the items. Callers test hasRoom() first.
    auto addTrack = [&](QList<Track::Item*> items, const QString& trackName) {
        // Times far past any song are brought within what the reader takes, as it would on opening.
        for (Track::Item* item : std::as_const(items)) {
            LoadCheck::noteItem(*item);
        }
        // Sorted by time: the first notes stay.
        if (items.size() > LoadCheck::kMaxTrackItems) {
            // A list 5 items over the ceiling adds 5 here. The surplus is deleted before the
            // resize, which would only drop the raw pointers.
            _outcome.notesLeftOut += int(items.size() - LoadCheck::kMaxTrackItems);
            qDeleteAll(items.begin() + LoadCheck::kMaxTrackItems, items.end());
            items.resize(LoadCheck::kMaxTrackItems);
        }
        QString name = trackName;
        if (name.isEmpty()) {
            name = QStringLiteral("Track #%1").arg(unnamed++);
        }
        auto* child = new AddTrackCommand(_quietHost.get(), items, name);
        _children.append(child);
        // Redone at once, so that the next child finds the right last channel.
        child->redo();
    };

    // Format 1 gives a channel per track chunk; every other format goes to the branch below, which
    // reads chunk 1 only.
    if (header->format() == 1) {
        for (const MIDIChunk* chunk : chunks) {
            const auto* track = dynamic_cast<const MIDITrack*>(chunk);
            if (!track) {
                continue;
            }
            if (!hasRoom()) {
                // Tracks without notes would not have become channels anyway, so they do not count
                // as left out.
                _outcome.tracksLeftOut += MIDI::holdsNotes(*track, header->division()) ? 1 : 0;
                continue;
            }
            const QList<Track::Item*> items = MIDI::toTrackItems(*track, header->division());
            // A track that only carries things like tempo or a title makes no channel.
            if (items.isEmpty()) {
                continue;
            }
            addTrack(items, track->name(0));
        }
    } else if (chunks.size() > 1) {
        // Format 0 keeps every channel in the one track after the header; a file with no track there
        // (a header alone) loads nothing.
        if (const auto* track = dynamic_cast<const MIDITrack*>(chunks.at(1))) {
            QList<QList<Track::Item*>> lists = MIDI::toTracks(*track, header->division());
            for (int channel = 0; channel < lists.size(); ++channel) {
                if (lists[channel].isEmpty()) {
                    continue;
                }
                if (hasRoom()) {
                    addTrack(lists[channel], track->name(channel));
                } else {
                    ++_outcome.tracksLeftOut;
                    // Here all channels were converted in one call, so items that find no room
                    // already exist and have to be freed.
                    qDeleteAll(lists[channel]);
                }
            }
        }
    }

    // The tempo belongs to the loaded tracks: it comes and goes with them.
    const int tempo = midi->tempo();
    // A tempo of 120 is applied; 400 is above kMaxTempo, so _newTempo stays 0. As kMinTempo is
    // above 0, redo and undo can read 0 as "no tempo change".
    if (!_children.isEmpty() && tempo >= kMinTempo && tempo <= kMaxTempo) {
        _oldTempo = _window->project().tempo();
        _newTempo = tempo;
        _window->project().setTempo(_newTempo);
    }
}

void LoadMultiTrackMIDICommand::redo()
{
    if (!_loaded) {
        _loaded = true;
        load();
        _outcome.tracks = int(_children.size());
        // Nothing changed: no undo step.
        setObsolete(_children.isEmpty());
        // Written in this branch only, so the caller's Outcome has to stay valid just until the
        // first redo.
        if (_report) {
            *_report = _outcome;
        }
    } else {
        // In file order, so that each channel returns to the index its child was built for.
        for (AddTrackCommand* child : std::as_const(_children)) {
            child->redo();
        }
        if (_newTempo > 0) {
            _window->project().setTempo(_newTempo);
        }
    }
    _window->doUpdate();
}

void LoadMultiTrackMIDICommand::undo()
{
    // Last child first: channels added as 4, 5, 6 are taken away as 6, 5, 4, each being the last
    // one at its turn.
    for (auto it = _children.crbegin(); it != _children.crend(); ++it) {
        (*it)->undo();
    }
    if (_newTempo > 0) {
        _window->project().setTempo(_oldTempo);
    }
    _window->doUpdate();
}

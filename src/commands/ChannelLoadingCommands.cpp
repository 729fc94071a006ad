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

Channel& lastChannel(CommandHost* window)
{
    Project& project = window->project();
    return project.getChannel(project.channelCount() - 1);
}

} // namespace

SetFMChannelCommand::SetFMChannelCommand(CommandHost* window, Channel& channel, const FMChannelSettings& settings,
                                         const QString& name)
    : _window(window)
    , _index(window->project().indexOfChannel(channel))
    , _settings(settings)
    , _name(name)
{
    setText(setChannelSettingsText());
}

SetFMChannelCommand::~SetFMChannelCommand()
{
    delete _nameCommand;
    delete _settingsCommand;
    delete _typeCommand;
}

void SetFMChannelCommand::redo()
{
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
    if (channel.type() != Channel::FM) {
        _typeCommand = new SetChannelTypeCommand(_window, channel, Channel::FM);
        _typeCommand->redo();
    }
    auto* target = static_cast<FMChannelSettings*>(_window->project().getChannel(_index).settings());
    _settingsCommand = new SetFMChannelSettingsCommand(_window, *target, _settings);
    _settingsCommand->redo();
    if (!_name.isEmpty()) {
        _nameCommand = new SetChannelNameCommand(_window, _window->project().getChannel(_index), _name);
        _nameCommand->redo();
    }
    _window->doUpdate();
}

void SetFMChannelCommand::undo()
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

SetPCMChannelCommand::SetPCMChannelCommand(CommandHost* window, Channel& channel, PCMChannelSettings settings,
                                           const QString& name)
    : _window(window)
    , _index(window->project().indexOfChannel(channel))
    , _settings(std::move(settings))
    , _name(name)
{
    setText(setChannelSettingsText());
}

SetPCMChannelCommand::~SetPCMChannelCommand()
{
    delete _nameCommand;
    delete _settingsCommand;
    delete _typeCommand;
}

void SetPCMChannelCommand::redo()
{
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
    if (channel.type() != Channel::PCM) {
        _typeCommand = new SetChannelTypeCommand(_window, channel, Channel::PCM);
        _typeCommand->redo();
    }
    auto* target = static_cast<PCMChannelSettings*>(_window->project().getChannel(_index).settings());
    _settingsCommand = new SetPCMChannelSettingsCommand(_window, *target, _settings, false);
    _settingsCommand->redo();
    if (!_name.isEmpty()) {
        _nameCommand = new SetChannelNameCommand(_window, _window->project().getChannel(_index), _name);
        _nameCommand->redo();
    }
    _window->doUpdate();
}

void SetPCMChannelCommand::undo()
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

AddFMChannelCommand::AddFMChannelCommand(CommandHost* window, const FMChannelSettings& settings,
                                         const QString& name)
    : _window(window)
    , _settings(settings)
    , _name(name)
{
    setText(QCoreApplication::translate("Commands", "add FM channel"));
}

AddFMChannelCommand::~AddFMChannelCommand()
{
    delete _setCommand;
    delete _addCommand;
}

void AddFMChannelCommand::redo()
{
    if (_addCommand) {
        _addCommand->redo();
        _setCommand->redo();
        return;
    }
    if (!roomForChannels(_window)) {
        setObsolete(true);
        return;
    }
    _addCommand = new AddChannelCommand(_window);
    _addCommand->redo();
    _setCommand = new SetFMChannelCommand(_window, lastChannel(_window), _settings, _name);
    _setCommand->redo();
}

void AddFMChannelCommand::undo()
{
    _setCommand->undo();
    _addCommand->undo();
}

AddPCMChannelCommand::AddPCMChannelCommand(CommandHost* window, const PCMChannelSettings& settings,
                                           const QString& name)
    : _window(window)
    , _settings(settings)
    , _name(name)
{
    setText(QCoreApplication::translate("Commands", "add PCM channel"));
}

AddPCMChannelCommand::~AddPCMChannelCommand()
{
    delete _setCommand;
    delete _addCommand;
}

void AddPCMChannelCommand::redo()
{
    if (_addCommand) {
        _addCommand->redo();
        _setCommand->redo();
        return;
    }
    if (!roomForChannels(_window)) {
        setObsolete(true);
        return;
    }
    _addCommand = new AddChannelCommand(_window);
    _addCommand->redo();
    _setCommand = new SetPCMChannelCommand(_window, lastChannel(_window), _settings, _name);
    _setCommand->redo();
}

void AddPCMChannelCommand::undo()
{
    _setCommand->undo();
    _addCommand->undo();
}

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
    if (!_itemsCommand) {
        // Never redone: the handed-over items are ours alone.
        qDeleteAll(_items);
        qDeleteAll(_pitchChanges);
    }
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
    CommandHost* _host;
};

LoadMultiTrackMIDICommand::LoadMultiTrackMIDICommand(CommandHost* window, const QString& path)
    : _window(window)
    , _quietHost(std::make_unique<QuietHost>(window))
    , _path(path)
{
    setText(QCoreApplication::translate("Commands", "load MIDI file"));
}

LoadMultiTrackMIDICommand::LoadMultiTrackMIDICommand(CommandHost* window, std::unique_ptr<MIDIFile> midi)
    : LoadMultiTrackMIDICommand(window, QString())
{
    _midi = std::move(midi);
}

LoadMultiTrackMIDICommand::~LoadMultiTrackMIDICommand()
{
    qDeleteAll(_children);
}

void LoadMultiTrackMIDICommand::load()
{
    if (!_midi) {
        QFile file(_path);
        _midi = std::make_unique<MIDIFile>(file);
    }
    // Converted once: the chunks are not needed after this.
    const std::unique_ptr<MIDIFile> midi = std::move(_midi);
    const QList<MIDIChunk*>& chunks = midi->chunks();

    const MIDIHeader* header = midi->header();
    if (!header) {
        return;
    }

    // What the project reader opens: the loaded project must save and open again.
    const int room = std::max(0, LoadCheck::kMaxChannels - _window->project().channelCount());
    int unnamed = 1;
    // False once the project is full: the remaining tracks are not even converted.
    auto hasRoom = [&] {
        if (_children.size() < room) {
            return true;
        }
        _truncated = true;
        return false;
    };
    auto addTrack = [&](QList<Track::Item*> items, const QString& trackName) {
        // Times far past any song are brought within what the reader takes, as it would on opening.
        for (Track::Item* item : std::as_const(items)) {
            LoadCheck::noteItem(*item);
        }
        // Sorted by time: the first notes stay.
        if (items.size() > LoadCheck::kMaxTrackItems) {
            qDeleteAll(items.begin() + LoadCheck::kMaxTrackItems, items.end());
            items.resize(LoadCheck::kMaxTrackItems);
        }
        QString name = trackName;
        if (name.isEmpty()) {
            name = QStringLiteral("Track #%1").arg(unnamed++);
        }
        auto* child = new AddTrackCommand(_quietHost.get(), items, name);
        _children.append(child);
        child->redo();
    };

    if (header->format() == 1) {
        for (const MIDIChunk* chunk : chunks) {
            const auto* track = dynamic_cast<const MIDITrack*>(chunk);
            if (!track) {
                continue;
            }
            const QList<Track::Item*> items = MIDI::toTrackItems(*track, header->division());
            if (items.isEmpty()) {
                continue;
            }
            if (!hasRoom()) {
                qDeleteAll(items);
                break;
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
                    qDeleteAll(lists[channel]);
                }
            }
        }
    }

    // The tempo belongs to the loaded tracks: it comes and goes with them.
    const int tempo = midi->tempo();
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
    } else {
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
    for (auto it = _children.crbegin(); it != _children.crend(); ++it) {
        (*it)->undo();
    }
    if (_newTempo > 0) {
        _window->project().setTempo(_oldTempo);
    }
    _window->doUpdate();
}

#pragma once

// Composite commands that load a whole instrument or a MIDI file into the project as one undo step. Each
// owns its child commands: the first redo makes and redoes them, undo undoes them backwards, later redos
// redo the same ones.

#include "model/FMChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/Track.h"

#include <QList>
#include <QString>
#include <QUndoCommand>

#include <memory>

class AddChannelCommand;
class AddTrackItemsCommand;
class Channel;
class CommandHost;
class MIDIFile;
class SetChannelNameCommand;
class SetChannelTypeCommand;

// Makes a channel one of the settings' type with those settings, and renames it unless name is empty.
template <typename Settings>
class SetTypedChannelCommand : public QUndoCommand
{
public:
    SetTypedChannelCommand(CommandHost* window, Channel& channel, Settings settings, const QString& name);
    ~SetTypedChannelCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _index;
    Settings _settings;
    // Made by the first redo; the type and name steps only where they change something.
    std::unique_ptr<QUndoCommand> _typeCommand;
    std::unique_ptr<QUndoCommand> _settingsCommand;
    std::unique_ptr<QUndoCommand> _nameCommand;
    QString _name;
};

// A new last channel set up as SetTypedChannelCommand does; nothing (and an obsolete step) in a full project.
template <typename Settings>
class AddTypedChannelCommand : public QUndoCommand
{
public:
    AddTypedChannelCommand(CommandHost* window, const Settings& settings, const QString& name);
    ~AddTypedChannelCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Settings _settings;
    QString _name;
    std::unique_ptr<AddChannelCommand> _addCommand;
    std::unique_ptr<SetTypedChannelCommand<Settings>> _setCommand;
};

class SetFMChannelCommand : public SetTypedChannelCommand<FMChannelSettings>
{
public:
    using SetTypedChannelCommand::SetTypedChannelCommand;
};

class SetPCMChannelCommand : public SetTypedChannelCommand<PCMChannelSettings>
{
public:
    using SetTypedChannelCommand::SetTypedChannelCommand;
};

class AddFMChannelCommand : public AddTypedChannelCommand<FMChannelSettings>
{
public:
    using AddTypedChannelCommand::AddTypedChannelCommand;
};

class AddPCMChannelCommand : public AddTypedChannelCommand<PCMChannelSettings>
{
public:
    using AddTypedChannelCommand::AddTypedChannelCommand;
};

// A new last channel whose track in the front pattern holds the items (handed over) for the piano roll.
class AddTrackCommand : public QUndoCommand
{
public:
    AddTrackCommand(CommandHost* window, const QList<Track::Item*>& items, const QString& name);
    AddTrackCommand(CommandHost* window, const QList<Track::Item*>& items,
                    const QList<Track::PitchChange*>& pitchChanges, const QString& name);
    ~AddTrackCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    QList<Track::Item*> _items;
    QList<Track::PitchChange*> _pitchChanges;
    QString _name;
    AddChannelCommand* _addCommand = nullptr;
    SetChannelNameCommand* _nameCommand = nullptr;
    AddTrackItemsCommand* _itemsCommand = nullptr;
    Track* _track = nullptr;
};

// One channel per MIDI track of a format 1 file, per MIDI channel of other files; the file's tempo (when
// it is a usable one) in the same step. The file is read once, by the first redo or by the caller. The project never grows
// past what its reader opens: tracks beyond the channel ceiling are left out (truncated() tells), notes
// beyond a track's ceiling too; both are counted. A file that gives no channel makes the command obsolete,
// so that it is no undo step.
class LoadMultiTrackMIDICommand : public QUndoCommand
{
public:
    // A tempo outside this range is a broken or unusual file's, and the project's stays.
    static constexpr int kMinTempo = 60;
    static constexpr int kMaxTempo = 320;

    LoadMultiTrackMIDICommand(CommandHost* window, const QString& path);
    // The file as a caller read (and checked) it: it is not read again, so what was checked is what loads.
    LoadMultiTrackMIDICommand(CommandHost* window, std::unique_ptr<MIDIFile> midi);
    ~LoadMultiTrackMIDICommand() override;
    void undo() override;
    void redo() override;

    // The channels the file gave; 0 before the first redo.
    int trackCount() const { return int(_children.size()); }
    // Whether the file had tracks with notes that found no room in the project.
    bool truncated() const { return _outcome.tracksLeftOut > 0; }

    // What the first redo loaded and left out.
    struct Outcome {
        int tracks = 0;
        // Tracks (or MIDI channels) with notes that found no room in the project.
        int tracksLeftOut = 0;
        // Notes beyond a loaded track's ceiling.
        int notesLeftOut = 0;
    };
    // The first redo also writes its outcome there: a command that loads nothing is obsolete, and the stack
    // deletes it within the push, so a caller reads the outcome from a place of its own.
    void reportTo(Outcome* outcome) { _report = outcome; }

private:
    class QuietHost;

    void load();

    CommandHost* _window;
    // What the children edit through: one refresh for the whole file instead of two per track, which
    // made loading thousands of tracks take minutes.
    std::unique_ptr<QuietHost> _quietHost;
    QString _path;
    // Held until the first redo has converted it.
    std::unique_ptr<MIDIFile> _midi;
    QList<AddTrackCommand*> _children;
    bool _loaded = false;
    int _oldTempo = 0;
    int _newTempo = 0;
    Outcome _outcome;
    Outcome* _report = nullptr;
};

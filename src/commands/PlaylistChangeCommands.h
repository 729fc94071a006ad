#pragma once

// Add, remove and edit commands for the playlist's five kinds of song-wide changes. A change is one object
// throughout: undo and redo move it out of and back into its list.

#include "model/OPLSettings.h"
#include "model/Playlist.h"
#include "model/SSGEnvelopeSettings.h"

#include <QList>
#include <QString>
#include <QUndoCommand>

class CommandHost;

template <typename Change>
class AddPlaylistChangeCommand : public QUndoCommand
{
public:
    // The first redo makes a change of that value in the playlist (which refuses a second at one time).
    AddPlaylistChangeCommand(CommandHost* window, Playlist& playlist, float time,
                             const typename Change::ValueType& value = typename Change::ValueType());
    ~AddPlaylistChangeCommand() override;
    void undo() override;
    void redo() override;

    // Null until the first redo, and when a change of the kind already lay at that time.
    Change* change() const { return _change; }

private:
    CommandHost* _window;
    Playlist* _playlist;
    float _time;
    typename Change::ValueType _value;
    Change* _change = nullptr;
    bool _created = false;
    bool _held = false;
};

template <typename Change>
class RemovePlaylistChangeCommand : public QUndoCommand
{
public:
    RemovePlaylistChangeCommand(CommandHost* window, Playlist& playlist, Change* change);
    ~RemovePlaylistChangeCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Playlist* _playlist;
    Change* _change;
    bool _held = false;
};

// Changes the one number a change carries (mode or frequency). The shape and the user tone are edited in
// place through the settings commands.
template <typename Change>
class EditPlaylistChangeCommand : public QUndoCommand
{
public:
    EditPlaylistChangeCommand(CommandHost* window, Change* change, int value);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Change* _change;
    int _oldValue;
    int _newValue;
};

using AddPlaylistLFOChangeCommand = AddPlaylistChangeCommand<Playlist::LFOChange>;
using RemovePlaylistLFOChangeCommand = RemovePlaylistChangeCommand<Playlist::LFOChange>;
using EditPlaylistLFOChangeCommand = EditPlaylistChangeCommand<Playlist::LFOChange>;

using AddPlaylistNoiseFrequencyChangeCommand = AddPlaylistChangeCommand<Playlist::NoiseFrequencyChange>;
using RemovePlaylistNoiseFrequencyChangeCommand = RemovePlaylistChangeCommand<Playlist::NoiseFrequencyChange>;
using EditPlaylistNoiseFrequencyChangeCommand = EditPlaylistChangeCommand<Playlist::NoiseFrequencyChange>;

using AddPlaylistEnvelopeFrequencyChangeCommand = AddPlaylistChangeCommand<Playlist::EnvelopeFrequencyChange>;
using RemovePlaylistEnvelopeFrequencyChangeCommand =
    RemovePlaylistChangeCommand<Playlist::EnvelopeFrequencyChange>;
using EditPlaylistEnvelopeFrequencyChangeCommand = EditPlaylistChangeCommand<Playlist::EnvelopeFrequencyChange>;

using AddPlaylistEnvelopeShapeChangeCommand = AddPlaylistChangeCommand<Playlist::EnvelopeShapeChange>;
using RemovePlaylistEnvelopeShapeChangeCommand = RemovePlaylistChangeCommand<Playlist::EnvelopeShapeChange>;

using AddPlaylistUserToneChangeCommand = AddPlaylistChangeCommand<Playlist::UserToneChange>;
using RemovePlaylistUserToneChangeCommand = RemovePlaylistChangeCommand<Playlist::UserToneChange>;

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
    ~AddPlaylistChangeCommand() override;
    void undo() override;
    void redo() override;

    // Null until the first redo, and when a change of the kind already lay at that time.
    Change* change() const { return _change; }

protected:
    // The first redo makes a change of that value in the playlist (which refuses a second at one time).
    AddPlaylistChangeCommand(CommandHost* window, Playlist& playlist, float time, const QString& text,
                             const typename Change::ValueType& value);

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
    ~RemovePlaylistChangeCommand() override;
    void undo() override;
    void redo() override;

protected:
    RemovePlaylistChangeCommand(CommandHost* window, Playlist& playlist, Change* change, const QString& text);

private:
    CommandHost* _window;
    Playlist* _playlist;
    Change* _change;
    bool _held = false;
};

// Changes the one int a change carries (mode or frequency).
template <typename Change>
class EditPlaylistChangeCommand : public QUndoCommand
{
public:
    void undo() override;
    void redo() override;

protected:
    EditPlaylistChangeCommand(CommandHost* window, Change* change, int value, const QString& text);

private:
    CommandHost* _window;
    Change* _change;
    int _oldValue;
    int _newValue;
};

class AddPlaylistLFOChangeCommand : public AddPlaylistChangeCommand<Playlist::LFOChange>
{
public:
    AddPlaylistLFOChangeCommand(CommandHost* window, Playlist& playlist, float time, int mode);
};
class RemovePlaylistLFOChangeCommand : public RemovePlaylistChangeCommand<Playlist::LFOChange>
{
public:
    RemovePlaylistLFOChangeCommand(CommandHost* window, Playlist& playlist, Playlist::LFOChange* change);
};
class EditPlaylistLFOChangeCommand : public EditPlaylistChangeCommand<Playlist::LFOChange>
{
public:
    EditPlaylistLFOChangeCommand(CommandHost* window, Playlist::LFOChange* change, int mode);
};

class AddPlaylistNoiseFrequencyChangeCommand : public AddPlaylistChangeCommand<Playlist::NoiseFrequencyChange>
{
public:
    AddPlaylistNoiseFrequencyChangeCommand(CommandHost* window, Playlist& playlist, float time, int frequency);
};
class RemovePlaylistNoiseFrequencyChangeCommand
    : public RemovePlaylistChangeCommand<Playlist::NoiseFrequencyChange>
{
public:
    RemovePlaylistNoiseFrequencyChangeCommand(CommandHost* window, Playlist& playlist,
                                              Playlist::NoiseFrequencyChange* change);
};
class EditPlaylistNoiseFrequencyChangeCommand : public EditPlaylistChangeCommand<Playlist::NoiseFrequencyChange>
{
public:
    EditPlaylistNoiseFrequencyChangeCommand(CommandHost* window, Playlist::NoiseFrequencyChange* change,
                                            int frequency);
};

class AddPlaylistEnvelopeFrequencyChangeCommand
    : public AddPlaylistChangeCommand<Playlist::EnvelopeFrequencyChange>
{
public:
    AddPlaylistEnvelopeFrequencyChangeCommand(CommandHost* window, Playlist& playlist, float time, int frequency);
};
class RemovePlaylistEnvelopeFrequencyChangeCommand
    : public RemovePlaylistChangeCommand<Playlist::EnvelopeFrequencyChange>
{
public:
    RemovePlaylistEnvelopeFrequencyChangeCommand(CommandHost* window, Playlist& playlist,
                                                 Playlist::EnvelopeFrequencyChange* change);
};
class EditPlaylistEnvelopeFrequencyChangeCommand
    : public EditPlaylistChangeCommand<Playlist::EnvelopeFrequencyChange>
{
public:
    EditPlaylistEnvelopeFrequencyChangeCommand(CommandHost* window, Playlist::EnvelopeFrequencyChange* change,
                                               int frequency);
};

// The shape and the user tone are edited in place through the settings commands.
class AddPlaylistEnvelopeShapeChangeCommand : public AddPlaylistChangeCommand<Playlist::EnvelopeShapeChange>
{
public:
    AddPlaylistEnvelopeShapeChangeCommand(CommandHost* window, Playlist& playlist, float time);
};
class RemovePlaylistEnvelopeShapeChangeCommand
    : public RemovePlaylistChangeCommand<Playlist::EnvelopeShapeChange>
{
public:
    RemovePlaylistEnvelopeShapeChangeCommand(CommandHost* window, Playlist& playlist,
                                             Playlist::EnvelopeShapeChange* change);
};

class AddPlaylistUserToneChangeCommand : public AddPlaylistChangeCommand<Playlist::UserToneChange>
{
public:
    AddPlaylistUserToneChangeCommand(CommandHost* window, Playlist& playlist, float time);
};
class RemovePlaylistUserToneChangeCommand : public RemovePlaylistChangeCommand<Playlist::UserToneChange>
{
public:
    RemovePlaylistUserToneChangeCommand(CommandHost* window, Playlist& playlist, Playlist::UserToneChange* change);
};

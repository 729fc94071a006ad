#include "commands/PlaylistChangeCommands.h"

#include "commands/CommandHost.h"

#include <QCoreApplication>

template <>
struct PlaylistChanges<Playlist::LFOChange> {
    static QList<Playlist::LFOChange*>& list(Playlist& p) { return p.lfoChanges(); }
    static void take(Playlist& p, const Playlist::LFOChange* c) { p.removeLFOChange(c, true); }
    static int value(const Playlist::LFOChange& c) { return c.mode(); }
    static void setValue(Playlist::LFOChange& c, int v) { c.setMode(v); }
};
template <>
struct PlaylistChanges<Playlist::NoiseFrequencyChange> {
    static QList<Playlist::NoiseFrequencyChange*>& list(Playlist& p) { return p.noiseFrequencyChanges(); }
    static void take(Playlist& p, const Playlist::NoiseFrequencyChange* c) { p.removeNoiseFrequencyChange(c, true); }
    static int value(const Playlist::NoiseFrequencyChange& c) { return c.frequency(); }
    static void setValue(Playlist::NoiseFrequencyChange& c, int v) { c.setFrequency(v); }
};
template <>
struct PlaylistChanges<Playlist::EnvelopeFrequencyChange> {
    static QList<Playlist::EnvelopeFrequencyChange*>& list(Playlist& p) { return p.envelopeFrequencyChanges(); }
    static void take(Playlist& p, const Playlist::EnvelopeFrequencyChange* c)
    {
        p.removeEnvelopeFrequencyChange(c, true);
    }
    static int value(const Playlist::EnvelopeFrequencyChange& c) { return c.frequency(); }
    static void setValue(Playlist::EnvelopeFrequencyChange& c, int v) { c.setFrequency(v); }
};
template <>
struct PlaylistChanges<Playlist::EnvelopeShapeChange> {
    static QList<Playlist::EnvelopeShapeChange*>& list(Playlist& p) { return p.envelopeShapeChanges(); }
    static void take(Playlist& p, const Playlist::EnvelopeShapeChange* c) { p.removeEnvelopeShapeChange(c, true); }
};
template <>
struct PlaylistChanges<Playlist::UserToneChange> {
    static QList<Playlist::UserToneChange*>& list(Playlist& p) { return p.userToneChanges(); }
    static void take(Playlist& p, const Playlist::UserToneChange* c) { p.removeUserToneChange(c, true); }
};

template <typename Change>
AddPlaylistChangeCommand<Change>::AddPlaylistChangeCommand(CommandHost* window, Playlist& playlist, float time,
                                                           const QString& text,
                                                           std::function<Change*(Playlist&, float)> add)
    : _window(window)
    , _playlist(&playlist)
    , _time(time)
    , _add(std::move(add))
{
    setText(text);
}

template <typename Change>
AddPlaylistChangeCommand<Change>::~AddPlaylistChangeCommand()
{
    if (_held) {
        delete _change;
    }
}

template <typename Change>
void AddPlaylistChangeCommand<Change>::redo()
{
    if (!_created) {
        _created = true;
        _change = _add(*_playlist, _time);
    } else if (_change && _held) {
        PlaylistChanges<Change>::list(*_playlist).append(_change);
    }
    _held = false;
    _window->doUpdate();
}

template <typename Change>
void AddPlaylistChangeCommand<Change>::undo()
{
    if (_change) {
        PlaylistChanges<Change>::take(*_playlist, _change);
        _held = true;
    }
    _window->doUpdate();
}

template <typename Change>
RemovePlaylistChangeCommand<Change>::RemovePlaylistChangeCommand(CommandHost* window, Playlist& playlist,
                                                                 Change* change, const QString& text)
    : _window(window)
    , _playlist(&playlist)
    , _change(change)
{
    setText(text);
}

template <typename Change>
RemovePlaylistChangeCommand<Change>::~RemovePlaylistChangeCommand()
{
    if (_held) {
        delete _change;
    }
}

template <typename Change>
void RemovePlaylistChangeCommand<Change>::redo()
{
    PlaylistChanges<Change>::take(*_playlist, _change);
    _held = true;
    _window->doUpdate();
}

template <typename Change>
void RemovePlaylistChangeCommand<Change>::undo()
{
    PlaylistChanges<Change>::list(*_playlist).append(_change);
    _held = false;
    _window->doUpdate();
}

template <typename Change>
EditPlaylistChangeCommand<Change>::EditPlaylistChangeCommand(CommandHost* window, Change* change, int value,
                                                             const QString& text)
    : _window(window)
    , _change(change)
    , _oldValue(PlaylistChanges<Change>::value(*change))
    , _newValue(value)
{
    setText(text);
}

template <typename Change>
void EditPlaylistChangeCommand<Change>::redo()
{
    PlaylistChanges<Change>::setValue(*_change, _newValue);
    _window->doUpdate();
}

template <typename Change>
void EditPlaylistChangeCommand<Change>::undo()
{
    PlaylistChanges<Change>::setValue(*_change, _oldValue);
    _window->doUpdate();
}

namespace {

QString commandText(const char* text)
{
    return QCoreApplication::translate("Commands", text);
}

} // namespace

AddPlaylistLFOChangeCommand::AddPlaylistLFOChangeCommand(CommandHost* window, Playlist& playlist, float time,
                                                         int mode)
    : AddPlaylistChangeCommand(window, playlist, time, commandText("add LFO change"),
                               [mode](Playlist& p, float t) { return p.addLFOChange(t, mode); })
{
}

RemovePlaylistLFOChangeCommand::RemovePlaylistLFOChangeCommand(CommandHost* window, Playlist& playlist,
                                                               Playlist::LFOChange* change)
    : RemovePlaylistChangeCommand(window, playlist, change, commandText("remove LFO change"))
{
}

EditPlaylistLFOChangeCommand::EditPlaylistLFOChangeCommand(CommandHost* window, Playlist::LFOChange* change,
                                                           int mode)
    : EditPlaylistChangeCommand(window, change, mode, commandText("edit LFO change"))
{
}

AddPlaylistNoiseFrequencyChangeCommand::AddPlaylistNoiseFrequencyChangeCommand(CommandHost* window,
                                                                               Playlist& playlist, float time,
                                                                               int frequency)
    : AddPlaylistChangeCommand(window, playlist, time, commandText("add noise frequency change"),
                               [frequency](Playlist& p, float t) { return p.addNoiseFrequencyChange(t, frequency); })
{
}

RemovePlaylistNoiseFrequencyChangeCommand::RemovePlaylistNoiseFrequencyChangeCommand(
    CommandHost* window, Playlist& playlist, Playlist::NoiseFrequencyChange* change)
    : RemovePlaylistChangeCommand(window, playlist, change, commandText("remove noise frequency change"))
{
}

EditPlaylistNoiseFrequencyChangeCommand::EditPlaylistNoiseFrequencyChangeCommand(
    CommandHost* window, Playlist::NoiseFrequencyChange* change, int frequency)
    : EditPlaylistChangeCommand(window, change, frequency, commandText("edit noise frequency change"))
{
}

AddPlaylistEnvelopeFrequencyChangeCommand::AddPlaylistEnvelopeFrequencyChangeCommand(CommandHost* window,
                                                                                     Playlist& playlist,
                                                                                     float time, int frequency)
    : AddPlaylistChangeCommand(window, playlist, time, commandText("add envelope frequency change"),
                               [frequency](Playlist& p, float t) {
                                   return p.addEnvelopeFrequencyChange(t, frequency);
                               })
{
}

RemovePlaylistEnvelopeFrequencyChangeCommand::RemovePlaylistEnvelopeFrequencyChangeCommand(
    CommandHost* window, Playlist& playlist, Playlist::EnvelopeFrequencyChange* change)
    : RemovePlaylistChangeCommand(window, playlist, change, commandText("remove envelope frequency change"))
{
}

EditPlaylistEnvelopeFrequencyChangeCommand::EditPlaylistEnvelopeFrequencyChangeCommand(
    CommandHost* window, Playlist::EnvelopeFrequencyChange* change, int frequency)
    : EditPlaylistChangeCommand(window, change, frequency, commandText("edit envelope frequency change"))
{
}

AddPlaylistEnvelopeShapeChangeCommand::AddPlaylistEnvelopeShapeChangeCommand(CommandHost* window,
                                                                             Playlist& playlist, float time)
    : AddPlaylistChangeCommand(window, playlist, time, commandText("add envelope shape change"),
                               [](Playlist& p, float t) { return p.addEnvelopeShapeChange(t, SSGEnvelopeSettings()); })
{
}

RemovePlaylistEnvelopeShapeChangeCommand::RemovePlaylistEnvelopeShapeChangeCommand(
    CommandHost* window, Playlist& playlist, Playlist::EnvelopeShapeChange* change)
    : RemovePlaylistChangeCommand(window, playlist, change, commandText("remove envelope shape change"))
{
}

AddPlaylistUserToneChangeCommand::AddPlaylistUserToneChangeCommand(CommandHost* window, Playlist& playlist,
                                                                   float time)
    : AddPlaylistChangeCommand(window, playlist, time, commandText("add user tone change"),
                               [](Playlist& p, float t) { return p.addUserToneChange(t, OPLSettings()); })
{
}

RemovePlaylistUserToneChangeCommand::RemovePlaylistUserToneChangeCommand(CommandHost* window, Playlist& playlist,
                                                                         Playlist::UserToneChange* change)
    : RemovePlaylistChangeCommand(window, playlist, change, commandText("remove user tone change"))
{
}

template class AddPlaylistChangeCommand<Playlist::LFOChange>;
template class AddPlaylistChangeCommand<Playlist::NoiseFrequencyChange>;
template class AddPlaylistChangeCommand<Playlist::EnvelopeFrequencyChange>;
template class AddPlaylistChangeCommand<Playlist::EnvelopeShapeChange>;
template class AddPlaylistChangeCommand<Playlist::UserToneChange>;
template class RemovePlaylistChangeCommand<Playlist::LFOChange>;
template class RemovePlaylistChangeCommand<Playlist::NoiseFrequencyChange>;
template class RemovePlaylistChangeCommand<Playlist::EnvelopeFrequencyChange>;
template class RemovePlaylistChangeCommand<Playlist::EnvelopeShapeChange>;
template class RemovePlaylistChangeCommand<Playlist::UserToneChange>;
template class EditPlaylistChangeCommand<Playlist::LFOChange>;
template class EditPlaylistChangeCommand<Playlist::NoiseFrequencyChange>;
template class EditPlaylistChangeCommand<Playlist::EnvelopeFrequencyChange>;

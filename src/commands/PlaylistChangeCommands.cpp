#include "commands/PlaylistChangeCommands.h"

#include "commands/CommandHost.h"

#include <QCoreApplication>

template <typename Change>
AddPlaylistChangeCommand<Change>::AddPlaylistChangeCommand(CommandHost* window, Playlist& playlist, float time,
                                                           const QString& text,
                                                           const typename Change::ValueType& value)
    : _window(window)
    , _playlist(&playlist)
    , _time(time)
    , _value(value)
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
        _change = _playlist->addChange<Change>(_time, _value);
    } else if (_change && _held) {
        _playlist->changes<Change>().append(_change);
    }
    _held = false;
    _window->doUpdate();
}

template <typename Change>
void AddPlaylistChangeCommand<Change>::undo()
{
    if (_change) {
        _playlist->removeChange(_change, true);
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
    _playlist->removeChange(_change, true);
    _held = true;
    _window->doUpdate();
}

template <typename Change>
void RemovePlaylistChangeCommand<Change>::undo()
{
    _playlist->changes<Change>().append(_change);
    _held = false;
    _window->doUpdate();
}

template <typename Change>
EditPlaylistChangeCommand<Change>::EditPlaylistChangeCommand(CommandHost* window, Change* change, int value,
                                                             const QString& text)
    : _window(window)
    , _change(change)
    , _oldValue(change->value())
    , _newValue(value)
{
    setText(text);
}

template <typename Change>
void EditPlaylistChangeCommand<Change>::redo()
{
    _change->setValue(_newValue);
    _window->doUpdate();
}

template <typename Change>
void EditPlaylistChangeCommand<Change>::undo()
{
    _change->setValue(_oldValue);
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
    : AddPlaylistChangeCommand(window, playlist, time, commandText("add LFO change"), mode)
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
    : AddPlaylistChangeCommand(window, playlist, time, commandText("add noise frequency change"), frequency)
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
                               frequency)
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
                               SSGEnvelopeSettings())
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
                               OPLSettings())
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

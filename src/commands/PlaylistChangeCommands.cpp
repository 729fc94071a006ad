/*
 * Adds, removes and edits timed changes in the playlist through one set of templates shared by
 * five kinds of change. Each kind supplies its undo texts through a Texts specialization, and the
 * explicit instantiations at the end produce the code for it. Adding and removing mirror each
 * other: the same change object passes between the playlist's list and the command, and _held
 * tells which of them must delete it. Editing only swaps the value inside the object, so it
 * depends on that object keeping its identity. Every redo and undo ends with a refresh.
 */
#include "commands/PlaylistChangeCommands.h"

#include "commands/CommandHost.h"

#include <QCoreApplication>

namespace {

// The undo texts of each kind's commands; the shape and the user tone have no edit command of their own.
template <typename Change>
struct Texts;

// The primary template has no definition, so a kind without a specialization fails to compile
// instead of getting an empty text. QT_TRANSLATE_NOOP only marks the literals for the translation
// tools and leaves them unchanged.
template <>
struct Texts<Playlist::LFOChange> {
    static constexpr const char* add = QT_TRANSLATE_NOOP("Commands", "add LFO change");
    static constexpr const char* remove = QT_TRANSLATE_NOOP("Commands", "remove LFO change");
    static constexpr const char* edit = QT_TRANSLATE_NOOP("Commands", "edit LFO change");
};
template <>
struct Texts<Playlist::NoiseFrequencyChange> {
    static constexpr const char* add = QT_TRANSLATE_NOOP("Commands", "add noise frequency change");
    static constexpr const char* remove = QT_TRANSLATE_NOOP("Commands", "remove noise frequency change");
    static constexpr const char* edit = QT_TRANSLATE_NOOP("Commands", "edit noise frequency change");
};
template <>
struct Texts<Playlist::EnvelopeFrequencyChange> {
    static constexpr const char* add = QT_TRANSLATE_NOOP("Commands", "add envelope frequency change");
    static constexpr const char* remove = QT_TRANSLATE_NOOP("Commands", "remove envelope frequency change");
    static constexpr const char* edit = QT_TRANSLATE_NOOP("Commands", "edit envelope frequency change");
};
// Without an edit text, instantiating EditPlaylistChangeCommand for this kind does not compile.
template <>
struct Texts<Playlist::EnvelopeShapeChange> {
    static constexpr const char* add = QT_TRANSLATE_NOOP("Commands", "add envelope shape change");
    static constexpr const char* remove = QT_TRANSLATE_NOOP("Commands", "remove envelope shape change");
};
template <>
struct Texts<Playlist::UserToneChange> {
    static constexpr const char* add = QT_TRANSLATE_NOOP("Commands", "add user tone change");
    static constexpr const char* remove = QT_TRANSLATE_NOOP("Commands", "remove user tone change");
};

// Translates when a command is built, in the language active then. The context must stay the same
// as in the QT_TRANSLATE_NOOP marks, or the lookup finds no translation and returns the English
// text.
QString commandText(const char* text)
{
    return QCoreApplication::translate("Commands", text);
}

} // namespace

template <typename Change>
AddPlaylistChangeCommand<Change>::AddPlaylistChangeCommand(CommandHost* window, Playlist& playlist, float time,
                                                           const typename Change::ValueType& value)
    : _window(window)
    , _playlist(&playlist)
    , _time(time)
    , _value(value)
{
    setText(commandText(Texts<Change>::add));
}

template <typename Change>
AddPlaylistChangeCommand<Change>::~AddPlaylistChangeCommand()
{
    // Held means undone: the change is out of the playlist and nobody else will free it. Otherwise
    // the playlist owns it.
    if (_held) {
        delete _change;
    }
}

template <typename Change>
void AddPlaylistChangeCommand<Change>::redo()
{
    // Set apart from _change, which may be null even after an attempt. A redo after such an
    // attempt adds nothing instead of trying again.
    if (!_created) {
        _created = true;
        _change = _playlist->addChange<Change>(_time, _value);
    } else if (_change && _held) {
        // The object from the first redo goes back in, so edit commands further up the stack still
        // point to a live change.
        _playlist->changes<Change>().append(_change);
    }
    _held = false;
    _window->doUpdate();
}

template <typename Change>
void AddPlaylistChangeCommand<Change>::undo()
{
    if (_change) {
        // The true argument keeps the object alive when it leaves the list, as the next redo
        // appends it again.
        _playlist->removeChange(_change, true);
        _held = true;
    }
    _window->doUpdate();
}

// The change must be in the playlist already; the command only points to it until redo takes it
// out.
template <typename Change>
RemovePlaylistChangeCommand<Change>::RemovePlaylistChangeCommand(CommandHost* window, Playlist& playlist,
                                                                 Change* change)
    : _window(window)
    , _playlist(&playlist)
    , _change(change)
{
    setText(commandText(Texts<Change>::remove));
}

template <typename Change>
RemovePlaylistChangeCommand<Change>::~RemovePlaylistChangeCommand()
{
    // Once the removal can no longer be undone, the change goes with the command. After an undo it
    // is the playlist's and stays.
    if (_held) {
        delete _change;
    }
}

template <typename Change>
void RemovePlaylistChangeCommand<Change>::redo()
{
    // Taken out but not deleted, since undo needs this very object.
    _playlist->removeChange(_change, true);
    _held = true;
    _window->doUpdate();
}

template <typename Change>
void RemovePlaylistChangeCommand<Change>::undo()
{
    // The change returns at the end of the list, whatever position it had; its time is stored in
    // the object and does not change.
    _playlist->changes<Change>().append(_change);
    _held = false;
    _window->doUpdate();
}

// Takes the old value at once, so the change must still hold it when the command is built. No
// playlist is needed, because the change stays in its list throughout.
template <typename Change>
EditPlaylistChangeCommand<Change>::EditPlaylistChangeCommand(CommandHost* window, Change* change, int value)
    : _window(window)
    , _change(change)
    , _oldValue(change->value())
    , _newValue(value)
{
    setText(commandText(Texts<Change>::edit));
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

// The member functions are defined in this source file, out of sight of other translation units. A
// new kind of change needs its own lines here, or code that uses its commands fails to link.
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
// Only the kinds whose Texts has an edit text can be listed here.
template class EditPlaylistChangeCommand<Playlist::LFOChange>;
template class EditPlaylistChangeCommand<Playlist::NoiseFrequencyChange>;
template class EditPlaylistChangeCommand<Playlist::EnvelopeFrequencyChange>;

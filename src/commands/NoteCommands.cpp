/*
 * Applies and reverts edits of a track's notes as undo commands. The first redo, which QUndoStack
 * runs on push, makes the change; later undos and redos move the same objects out and in instead
 * of building equal ones, because other commands on the stack may hold raw pointers to them. Flags
 * record whether the track or the command owns the objects at the moment, and the destructors
 * delete what the command holds. The window is refreshed after a change, except for note edits
 * that asked to skip it.
 */
#include "commands/NoteCommands.h"

#include "commands/CommandHost.h"

#include <QCoreApplication>

AddNoteCommand::AddNoteCommand(CommandHost* window, Track& track, float time, const Note& note)
    : _window(window)
    , _track(&track)
    , _time(time)
    , _note(note)
{
    setText(QCoreApplication::translate("Commands", "add note"));
}

AddNoteCommand::~AddNoteCommand()
{
    // While done, the item belongs to the track. Undone, nothing but this command still points to
    // it; a null item is harmless to delete.
    if (!_done) {
        delete _item;
    }
}

void AddNoteCommand::redo()
{
    // A null _item can also mean that the first redo added nothing, so a separate flag marks the
    // first run. A later redo then leaves the track alone instead of trying again.
    if (!_created) {
        _item = _track->addItem(_time, _note);
        _created = true;
    } else if (_item) {
        _track->addItems({_item});
    }
    _done = true;
    _window->doUpdate();
}

void AddNoteCommand::undo()
{
    // Only this very item: an equal note added by another command stays.
    if (_item) {
        _track->removeItems({_item});
    }
    _done = false;
    _window->doUpdate();
}

RemoveNoteCommand::RemoveNoteCommand(CommandHost* window, Track& track, float time, const Note& note)
    : _window(window)
    , _track(&track)
    , _time(time)
    , _note(note)
{
    setText(QCoreApplication::translate("Commands", "delete note"));
}

RemoveNoteCommand::~RemoveNoteCommand()
{
    // The mirror image of adding: the items are the command's while the removal is in force, and
    // the track's again after undo.
    if (_done) {
        qDeleteAll(_items);
    }
}

void RemoveNoteCommand::redo()
{
    // Only the first redo searches, by time and key; the rest of the note plays no part. Later
    // redos remove exactly the objects found then, even if another note would now match.
    if (!_collected) {
        _track->removeItem(_time, _note.key(), &_items);
        _collected = true;
    } else {
        _track->removeItems(_items);
    }
    _done = true;
    _window->doUpdate();
}

void RemoveNoteCommand::undo()
{
    _track->addItems(_items);
    _done = false;
    _window->doUpdate();
}

// The old time and note are read here, so the command must be built before the item is changed.
EditNoteCommand::EditNoteCommand(CommandHost* window, Track::Item* item, float time, const Note& note,
                                 bool noUpdate)
    : _window(window)
    , _newTime(time)
    , _newNote(note)
    , _item(item)
    , _oldTime(item->time())
    , _oldNote(item->note())
    , _noUpdate(noUpdate)
{
    setText(QCoreApplication::translate("Commands", "edit note"));
}

// Changes the item without a refresh, whatever _noUpdate says, so a caller with many edits can
// refresh once at the end.
void EditNoteCommand::redoNoUpdate()
{
    _item->setTime(_newTime);
    _item->note() = _newNote;
}

void EditNoteCommand::undoNoUpdate()
{
    _item->setTime(_oldTime);
    _item->note() = _oldNote;
}

void EditNoteCommand::redo()
{
    redoNoUpdate();
    if (!_noUpdate) {
        _window->doUpdate();
    }
}

void EditNoteCommand::undo()
{
    undoNoUpdate();
    if (!_noUpdate) {
        _window->doUpdate();
    }
}

// Called by the undo stack on the older command after the newer one has run. Three probes each
// take one field from the newer note, and one of them must equal it. From key 60, duration 1, an
// edit to duration 2 merges; an edit to key 62 and duration 2 stays a separate step. The time is
// not compared.
bool EditNoteCommand::mergeWith(const QUndoCommand* other)
{
    const auto* edit = dynamic_cast<const EditNoteCommand*>(other);
    if (!edit || edit->_item != _item) {
        return false;
    }
    Note withDuration = _newNote;
    withDuration.setDuration(edit->_newNote.duration());
    Note withKey = _newNote;
    withKey.setKey(edit->_newNote.key());
    Note withVelocity = _newNote;
    withVelocity.setVelocity(edit->_newNote.velocity());
    if (withDuration != edit->_newNote && withKey != edit->_newNote && withVelocity != edit->_newNote) {
        return false;
    }
    // Only the new state is taken over. The old one stays, so a single undo goes back to before
    // both edits.
    _newTime = edit->_newTime;
    _newNote = edit->_newNote;
    return true;
}

AddTrackItemsCommand::AddTrackItemsCommand(CommandHost* window, Track& track, float time,
                                           const QList<Track::Item*>& items, bool relative)
    : AddTrackItemsCommand(window, track, time, items, {}, relative)
{
}

AddTrackItemsCommand::AddTrackItemsCommand(CommandHost* window, Track& track, float time,
                                           const QList<Track::Item*>& items,
                                           const QList<Track::PitchChange*>& pitchChanges, bool relative)
    : _window(window)
    , _track(&track)
    , _time(time)
    , _items(items)
    , _pitchChanges(pitchChanges)
    , _relative(relative)
{
    setText(QCoreApplication::translate("Commands", "paste notes"));
}

AddTrackItemsCommand::~AddTrackItemsCommand()
{
    // Out of the track (never pushed, undone, or an empty paste) the objects are the command's alone.
    if (!_inTrack) {
        qDeleteAll(_items);
        qDeleteAll(_pitchChanges);
    }
}

void AddTrackItemsCommand::redo()
{
    // An empty relative paste has no anchor and adds nothing, not even its pitch changes.
    if (!_relative || !_items.isEmpty()) {
        // With items at 4 and 6 and a target time of 10, the anchor is 4 and they land at 10 and
        // 12. An absolute paste keeps anchor 0, so its time is a plain offset.
        float anchor = 0.0f;
        if (_relative) {
            anchor = _items.first()->time();
            for (const Track::Item* item : std::as_const(_items)) {
                anchor = std::min(anchor, item->time());
            }
        }
        // Once: the items keep their times while out of the track, and an absolute paste at a time other
        // than 0 would otherwise move on at every redo.
        if (!_placed && anchor != _time) {
            for (Track::Item* item : std::as_const(_items)) {
                item->setTime(item->time() - anchor + _time);
            }
            // Pitch changes move by the same distance as the items but do not affect the anchor:
            // with the numbers above, one at 5 lands at 11.
            for (Track::PitchChange* change : std::as_const(_pitchChanges)) {
                change->setTime(change->time() - anchor + _time);
            }
        }
        _placed = true;
        _track->addItems(_items);
        _track->addPitchChanges(_pitchChanges);
        _inTrack = true;
    }
    _window->doUpdate();
}

void AddTrackItemsCommand::undo()
{
    if (_inTrack) {
        _track->removeItems(_items);
        _track->removePitchChanges(_pitchChanges);
        _inTrack = false;
    }
    _window->doUpdate();
}

RemoveTrackItemsCommand::RemoveTrackItemsCommand(CommandHost* window, Track& track,
                                                 const QList<Track::Item*>& items,
                                                 const QList<Track::PitchChange*>& pitchChanges)
    : _window(window)
    , _track(&track)
    , _items(items)
    , _pitchChanges(pitchChanges)
{
    setText(QCoreApplication::translate("Commands", "remove notes"));
}

RemoveTrackItemsCommand::~RemoveTrackItemsCommand()
{
    // While done, the removed objects have no other owner; after undo they are the track's and
    // must not be touched here.
    if (_done) {
        qDeleteAll(_items);
        qDeleteAll(_pitchChanges);
    }
}

void RemoveTrackItemsCommand::redo()
{
    _track->removeItems(_items);
    _track->removePitchChanges(_pitchChanges);
    _done = true;
    _window->doUpdate();
}

void RemoveTrackItemsCommand::undo()
{
    _track->addPitchChanges(_pitchChanges);
    _track->addItems(_items);
    _done = false;
    _window->doUpdate();
}

// The items are listed at construction, so a note added before the first redo is not part of the
// replacement.
ReplaceTrackItemsCommand::ReplaceTrackItemsCommand(CommandHost* window, Track& track,
                                                   const QList<Track::Item*>& newItems)
    : ReplaceTrackItemsCommand(window, track, track.items(), newItems)
{
}

ReplaceTrackItemsCommand::ReplaceTrackItemsCommand(CommandHost* window, Track& track,
                                                   const QList<Track::Item*>& oldItems,
                                                   const QList<Track::Item*>& newItems)
    : _window(window)
    , _track(&track)
    , _oldItems(oldItems)
    , _newItems(newItems)
{
    setText(QCoreApplication::translate("Commands", "load track"));
}

ReplaceTrackItemsCommand::~ReplaceTrackItemsCommand()
{
    if (!_addCommand) {
        // Never redone: the new items were handed over and are ours alone.
        qDeleteAll(_newItems);
    }
    // Each part frees the side that is out of the track: the old items while done, the new ones
    // while undone.
    delete _addCommand;
    delete _removeCommand;
}

void ReplaceTrackItemsCommand::redo()
{
    // The parts are created at the first redo and take over the ownership of the items. Time 0 in
    // absolute mode leaves the new items at their own times.
    if (!_removeCommand) {
        _removeCommand = new RemoveTrackItemsCommand(_window, *_track, _oldItems, {});
        _removeCommand->redo();
        _addCommand = new AddTrackItemsCommand(_window, *_track, 0.0f, _newItems, false);
        _addCommand->redo();
        return;
    }
    _removeCommand->redo();
    _addCommand->redo();
}

void ReplaceTrackItemsCommand::undo()
{
    // Reverse order of redo, so the new items are out before the old ones return.
    _addCommand->undo();
    _removeCommand->undo();
}

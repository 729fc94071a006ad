/*
 * Moves, adds and removes the playlist's pattern items as undoable steps. Constructors leave the
 * playlist alone; QUndoStack::push then calls redo, which does the work. The same item objects go
 * out of and back into the playlist, so pointers held by other commands stay good across undo and
 * redo. In the add and remove commands _done tells the destructor whether the items belong to the
 * command or to the playlist.
 */
#include "commands/PlaylistItemCommands.h"

#include "commands/CommandHost.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

EditPlaylistCommand::EditPlaylistCommand(CommandHost* window, Playlist::Item* item, float time,
                                         const QList<Playlist::Item*>& selection)
    : _window(window)
    , _item(item)
    , _oldTime(item->time())
    , _newTime(time)
    , _selection(selection)
{
    setText(QCoreApplication::translate("Commands", "edit playlist"));
}

// The delegated constructor takes the first move, so the loop starts at 1. Nothing moves before
// redo, so item->time() still gives the place to go back to.
EditPlaylistCommand::EditPlaylistCommand(CommandHost* window, const QList<Move>& moves,
                                         const QList<Playlist::Item*>& selection)
    : EditPlaylistCommand(window, moves.first().first, moves.first().second, selection)
{
    for (qsizetype i = 1; i < moves.size(); ++i) {
        Playlist::Item* item = moves.at(i).first;
        mergeMove(item, item->time(), moves.at(i).second);
    }
}

EditPlaylistCommand::~EditPlaylistCommand()
{
    qDeleteAll(_children);
}

// Children are placed after the item going forward and before it going back, so undo runs the
// steps of redo in reverse.
void EditPlaylistCommand::place(bool forward)
{
    if (forward) {
        _item->setTime(_newTime);
    }
    for (EditPlaylistCommand* child : std::as_const(_children)) {
        child->place(forward);
    }
    if (!forward) {
        _item->setTime(_oldTime);
    }
}

void EditPlaylistCommand::redo()
{
    place(true);
    _window->doUpdate();
}

void EditPlaylistCommand::undo()
{
    place(false);
    _window->doUpdate();
}

// Keeps the first old time and takes the latest new one: a move from 4 to 5 and then one from 5 to
// 6 end as a single move from 4 to 6.
void EditPlaylistCommand::mergeMove(Playlist::Item* item, float oldTime, float newTime)
{
    if (item == _item) {
        _newTime = newTime;
    } else if (EditPlaylistCommand* child = _children.value(item)) {
        child->_newTime = newTime;
    } else {
        auto* added = new EditPlaylistCommand(_window, item, newTime, _selection);
        // In a merge the other command's redo has already run, so the constructor reads the moved
        // time as the old one; the caller's oldTime replaces it.
        added->_oldTime = oldTime;
        _children.insert(item, added);
    }
}

// The stack calls this after other's redo and deletes other when the answer is true, so its values
// are copied and none of its children are taken over.
bool EditPlaylistCommand::mergeWith(const QUndoCommand* other)
{
    const auto* edit = dynamic_cast<const EditPlaylistCommand*>(other);
    if (!edit) {
        return false;
    }
    // Every item the other moves must be this one's or in its selection: a step merges whole or not at all.
    const auto belongs = [this](const Playlist::Item* item) { return item == _item || _selection.contains(item); };
    if (!belongs(edit->_item)) {
        return false;
    }
    if (!edit->_children.isEmpty()) {
        // The set spares a scan of the selection list for each child. All children are checked
        // before the first mergeMove, so a refusal leaves this command as it was.
        const QSet<const Playlist::Item*> selection(_selection.cbegin(), _selection.cend());
        for (auto it = edit->_children.cbegin(); it != edit->_children.cend(); ++it) {
            if (it.key() != _item && !selection.contains(it.key())) {
                return false;
            }
        }
    }
    mergeMove(edit->_item, edit->_oldTime, edit->_newTime);
    for (const EditPlaylistCommand* child : std::as_const(edit->_children)) {
        mergeMove(child->_item, child->_oldTime, child->_newTime);
    }
    return true;
}

AddPlaylistItemCommand::AddPlaylistItemCommand(CommandHost* window, Playlist& playlist, float time, int pattern)
    : _window(window)
    , _playlist(&playlist)
    , _time(time)
    , _pattern(pattern)
{
    setText(QCoreApplication::translate("Commands", "add playlist item"));
}

AddPlaylistItemCommand::~AddPlaylistItemCommand()
{
    if (!_done) {
        delete _item;
    }
}

void AddPlaylistItemCommand::redo()
{
    if (!_created) {
        _created = true;
        const qsizetype before = _playlist->items().size();
        _playlist->addItem(_time, _pattern);
        // Growth of the list is the sign that an item was added, and it is read from the end.
        // Otherwise _item stays null and later undo and redo calls leave the playlist alone.
        if (_playlist->items().size() > before) {
            _item = _playlist->items().last();
        }
    } else if (_item) {
        _playlist->addItems({_item});
    }
    _done = true;
    _window->doUpdate();
}

void AddPlaylistItemCommand::undo()
{
    if (_item) {
        _playlist->removeItems({_item});
    }
    _done = false;
    _window->doUpdate();
}

RemovePlaylistItemCommand::RemovePlaylistItemCommand(CommandHost* window, Playlist& playlist, float time,
                                                     int pattern)
    : _window(window)
    , _playlist(&playlist)
    , _time(time)
    , _pattern(pattern)
{
    setText(QCoreApplication::translate("Commands", "delete playlist item"));
}

RemovePlaylistItemCommand::~RemovePlaylistItemCommand()
{
    if (_done) {
        qDeleteAll(_items);
    }
}

void RemovePlaylistItemCommand::redo()
{
    // The search by time and pattern runs once. Later redos take out exactly the objects found
    // then, which undo has put back.
    if (!_collected) {
        _collected = true;
        _items = _playlist->removeItem(_time, _pattern);
    } else {
        _playlist->removeItems(_items);
    }
    _done = true;
    _window->doUpdate();
}

void RemovePlaylistItemCommand::undo()
{
    _playlist->addItems(_items);
    _done = false;
    _window->doUpdate();
}

AddPlaylistItemsCommand::AddPlaylistItemsCommand(CommandHost* window, Playlist& playlist, float time,
                                                 const QList<Playlist::Item*>& items)
    : _window(window)
    , _playlist(&playlist)
    , _time(time)
    , _items(items)
{
    setText(QCoreApplication::translate("Commands", "add playlist items"));
}

AddPlaylistItemsCommand::~AddPlaylistItemsCommand()
{
    // Out of the playlist (never pushed, or undone) the items are the command's alone.
    if (!_done) {
        qDeleteAll(_items);
    }
}

void AddPlaylistItemsCommand::redo()
{
    if (!_items.isEmpty()) {
        float earliest = _items.first()->time();
        for (const Playlist::Item* item : std::as_const(_items)) {
            earliest = std::min(earliest, item->time());
        }
        // With _time 8, items at 2 and 3.5 move to 8 and 9.5. On a redo after undo the earliest is
        // already at _time, so the shift is skipped.
        if (earliest != _time) {
            for (Playlist::Item* item : std::as_const(_items)) {
                item->setTime(item->time() - earliest + _time);
            }
        }
        _playlist->addItems(_items);
    }
    _done = true;
    _window->doUpdate();
}

void AddPlaylistItemsCommand::undo()
{
    _playlist->removeItems(_items);
    _done = false;
    _window->doUpdate();
}

RemovePlaylistItemsCommand::RemovePlaylistItemsCommand(CommandHost* window, Playlist& playlist,
                                                       const QList<Playlist::Item*>& items)
    : _window(window)
    , _playlist(&playlist)
    , _items(items)
{
    setText(QCoreApplication::translate("Commands", "delete playlist items"));
}

RemovePlaylistItemsCommand::~RemovePlaylistItemsCommand()
{
    // After redo the playlist no longer holds the items, so they are freed here; after undo it
    // holds them again.
    if (_done) {
        qDeleteAll(_items);
    }
}

void RemovePlaylistItemsCommand::redo()
{
    _playlist->removeItems(_items);
    _done = true;
    _window->doUpdate();
}

void RemovePlaylistItemsCommand::undo()
{
    _playlist->addItems(_items);
    _done = false;
    _window->doUpdate();
}

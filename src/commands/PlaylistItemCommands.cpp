#include "commands/PlaylistItemCommands.h"

#include "commands/CommandHost.h"

#include <QCoreApplication>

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

EditPlaylistCommand::~EditPlaylistCommand()
{
    qDeleteAll(_children);
}

void EditPlaylistCommand::redo()
{
    _item->setTime(_newTime);
    for (EditPlaylistCommand* child : std::as_const(_children)) {
        child->redo();
    }
    _window->doUpdate();
}

void EditPlaylistCommand::undo()
{
    for (EditPlaylistCommand* child : std::as_const(_children)) {
        child->undo();
    }
    _item->setTime(_oldTime);
    _window->doUpdate();
}

bool EditPlaylistCommand::mergeWith(const QUndoCommand* other)
{
    const auto* edit = dynamic_cast<const EditPlaylistCommand*>(other);
    if (!edit) {
        return false;
    }
    if (edit->_item == _item) {
        _newTime = edit->_newTime;
        return true;
    }
    if (!_selection.contains(edit->_item)) {
        return false;
    }
    if (EditPlaylistCommand* child = _children.value(edit->_item)) {
        child->mergeWith(edit);
        return true;
    }
    auto* child = new EditPlaylistCommand(edit->_window, edit->_item, edit->_newTime, edit->_selection);
    child->_oldTime = edit->_oldTime;
    _children.insert(edit->_item, child);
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

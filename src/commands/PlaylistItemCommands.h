#pragma once

// Commands on the playlist's pattern items.

#include "model/Playlist.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QUndoCommand>

class CommandHost;

// Moves an item; the moves of the other items of its selection in the same drag merge into it.
class EditPlaylistCommand : public QUndoCommand
{
public:
    // An item and the time it moves to.
    using Move = QPair<Playlist::Item*, float>;

    EditPlaylistCommand(CommandHost* window, Playlist::Item* item, float time,
                        const QList<Playlist::Item*>& selection);
    // Every item of one drag step at once (moves not empty): the first is the command's own item, the
    // others its children. One refresh instead of one per item.
    EditPlaylistCommand(CommandHost* window, const QList<Move>& moves, const QList<Playlist::Item*>& selection);
    ~EditPlaylistCommand() override;
    void undo() override;
    void redo() override;
    int id() const override { return 'P'; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    // Sets the new (forward) or the old times of the item and the children, without a refresh.
    void place(bool forward);
    // Takes one move of another command: this item's new time, or a child's, created on first sight.
    void mergeMove(Playlist::Item* item, float oldTime, float newTime);

    CommandHost* _window;
    Playlist::Item* _item;
    float _oldTime;
    float _newTime;
    QMap<Playlist::Item*, EditPlaylistCommand*> _children;
    QList<Playlist::Item*> _selection;
};

class AddPlaylistItemCommand : public QUndoCommand
{
public:
    AddPlaylistItemCommand(CommandHost* window, Playlist& playlist, float time, int pattern);
    ~AddPlaylistItemCommand() override;
    void undo() override;
    void redo() override;

    // Null until the first redo, and when an equal item was already there.
    Playlist::Item* item() const { return _item; }

private:
    CommandHost* _window;
    Playlist* _playlist;
    float _time;
    int _pattern;
    Playlist::Item* _item = nullptr;
    bool _created = false;
    bool _done = false;
};

class RemovePlaylistItemCommand : public QUndoCommand
{
public:
    // time is where the user clicked, anywhere inside the item.
    RemovePlaylistItemCommand(CommandHost* window, Playlist& playlist, float time, int pattern);
    ~RemovePlaylistItemCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Playlist* _playlist;
    float _time;
    int _pattern;
    QList<Playlist::Item*> _items;
    bool _collected = false;
    bool _done = false;
};

// Pastes items (handed over) with the earliest at time, the others keeping their distances.
class AddPlaylistItemsCommand : public QUndoCommand
{
public:
    AddPlaylistItemsCommand(CommandHost* window, Playlist& playlist, float time,
                            const QList<Playlist::Item*>& items);
    ~AddPlaylistItemsCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Playlist* _playlist;
    float _time;
    QList<Playlist::Item*> _items;
    bool _done = false;
};

class RemovePlaylistItemsCommand : public QUndoCommand
{
public:
    RemovePlaylistItemsCommand(CommandHost* window, Playlist& playlist, const QList<Playlist::Item*>& items);
    ~RemovePlaylistItemsCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Playlist* _playlist;
    QList<Playlist::Item*> _items;
    bool _done = false;
};

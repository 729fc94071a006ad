#pragma once

// Commands that add, remove and change notes and whole groups of track items.

#include "model/Note.h"
#include "model/Track.h"

#include <QList>
#include <QUndoCommand>

class CommandHost;

class AddNoteCommand : public QUndoCommand
{
public:
    AddNoteCommand(CommandHost* window, Track& track, float time, const Note& note);
    ~AddNoteCommand() override;
    void undo() override;
    void redo() override;

    // Null until the first redo, and when the track already held an equal note.
    Track::Item* item() const { return _item; }

private:
    CommandHost* _window;
    Track* _track;
    float _time;
    Note _note;
    Track::Item* _item = nullptr;
    bool _created = false;
    bool _done = false;
};

class RemoveNoteCommand : public QUndoCommand
{
public:
    // time is where the user clicked, anywhere inside the note.
    RemoveNoteCommand(CommandHost* window, Track& track, float time, const Note& note);
    ~RemoveNoteCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Track* _track;
    float _time;
    Note _note;
    QList<Track::Item*> _items;
    bool _collected = false;
    bool _done = false;
};

class EditNoteCommand : public QUndoCommand
{
public:
    EditNoteCommand(CommandHost* window, Track::Item* item, float time, const Note& note, bool noUpdate = false);
    void undo() override;
    void redo() override;
    void undoNoUpdate();
    void redoNoUpdate();
    int id() const override { return 'N'; }
    // Same item, and the new notes differ in at most the duration, the key or the velocity.
    bool mergeWith(const QUndoCommand* other) override;

private:
    CommandHost* _window;
    float _newTime;
    Note _newNote;
    Track::Item* _item;
    float _oldTime;
    Note _oldNote;
    bool _noUpdate;
};

class AddTrackItemsCommand : public QUndoCommand
{
public:
    // The items (and pitch changes) are handed over: the track owns them while the command is done.
    // Relative mode moves the earliest item to time, the others keeping their distances.
    AddTrackItemsCommand(CommandHost* window, Track& track, float time, const QList<Track::Item*>& items,
                         bool relative);
    AddTrackItemsCommand(CommandHost* window, Track& track, float time, const QList<Track::Item*>& items,
                         const QList<Track::PitchChange*>& pitchChanges, bool relative);
    ~AddTrackItemsCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Track* _track;
    float _time;
    QList<Track::Item*> _items;
    QList<Track::PitchChange*> _pitchChanges;
    bool _relative;
    bool _placed = false;
    bool _inTrack = false;
};

class RemoveTrackItemsCommand : public QUndoCommand
{
public:
    RemoveTrackItemsCommand(CommandHost* window, Track& track, const QList<Track::Item*>& items,
                            const QList<Track::PitchChange*>& pitchChanges);
    ~RemoveTrackItemsCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Track* _track;
    QList<Track::Item*> _items;
    QList<Track::PitchChange*> _pitchChanges;
    bool _done = false;
};

class ReplaceTrackItemsCommand : public QUndoCommand
{
public:
    // Replaces every item the track holds now.
    ReplaceTrackItemsCommand(CommandHost* window, Track& track, const QList<Track::Item*>& newItems);
    ReplaceTrackItemsCommand(CommandHost* window, Track& track, const QList<Track::Item*>& oldItems,
                             const QList<Track::Item*>& newItems);
    ~ReplaceTrackItemsCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Track* _track;
    QList<Track::Item*> _oldItems;
    QList<Track::Item*> _newItems;
    RemoveTrackItemsCommand* _removeCommand = nullptr;
    AddTrackItemsCommand* _addCommand = nullptr;
};

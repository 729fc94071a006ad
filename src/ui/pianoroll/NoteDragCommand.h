#pragma once

#include "model/Track.h"

#include <QHash>
#include <QList>
#include <QUndoCommand>

class CommandHost;

// Every change one mouse drag makes to the notes of a roll, as one undo step however many notes it moves
// and however many mouse moves it takes. The roll pushes it at the drag's first change and extends it
// while the drag lasts, so the undo stack holds one entry per drag, not one per move and note.
class NoteDragCommand : public QUndoCommand
{
public:
    NoteDragCommand(CommandHost* window, Track::Item* item, float time, const Note& note);
    void undo() override;
    // The first redo (the push) leaves the window alone: the roll refreshes itself while dragging.
    void redo() override;

    // Sets the item to the new values now and keeps them as part of this step.
    void extend(Track::Item* item, float time, const Note& note);
    int itemCount() const { return int(m_entries.size()); }

private:
    struct Entry {
        Track::Item* item;
        float oldTime;
        Note oldNote;
        float newTime;
        Note newNote;
    };
    void updateText();

    CommandHost* m_window;
    QList<Entry> m_entries;
    QHash<Track::Item*, qsizetype> m_index;
    bool m_pushed = false;
};

/*
 * Gathers the edits of one drag into a list of entries, with a hash from each item to its entry's
 * position. The constructor only records; pushing the command runs redo, which applies the first
 * edit, and later calls to extend change the items directly.
 */
#include "ui/pianoroll/NoteDragCommand.h"

#include "commands/CommandHost.h"

#include <QCoreApplication>

NoteDragCommand::NoteDragCommand(CommandHost* window, Track::Item* item, float time, const Note& note)
    : m_window(window)
{
    m_entries.append({item, item->time(), item->note(), time, note});
    m_index.insert(item, 0);
    updateText();
}

void NoteDragCommand::updateText()
{
    setText(m_entries.size() == 1 ? QCoreApplication::translate("Commands", "edit note")
                                 : QCoreApplication::translate("Commands", "edit notes"));
}

void NoteDragCommand::extend(Track::Item* item, float time, const Note& note)
{
    const auto found = m_index.constFind(item);
    if (found == m_index.constEnd()) {
        // The size before the append is the position the new entry will get. The old values must
        // be read here, before the item is changed below.
        m_index.insert(item, m_entries.size());
        m_entries.append({item, item->time(), item->note(), time, note});
        if (m_entries.size() == 2)
            updateText();
    } else {
        // Only the new values are replaced, so undo returns to the state before the drag, not to
        // the previous mouse move.
        Entry& entry = m_entries[*found];
        entry.newTime = time;
        entry.newNote = note;
    }
    item->setTime(time);
    item->note() = note;
}

void NoteDragCommand::redo()
{
    for (const Entry& entry : std::as_const(m_entries)) {
        entry.item->setTime(entry.newTime);
        entry.item->note() = entry.newNote;
    }
    if (m_pushed)
        m_window->doUpdate();
    m_pushed = true;
}

void NoteDragCommand::undo()
{
    for (const Entry& entry : std::as_const(m_entries)) {
        entry.item->setTime(entry.oldTime);
        entry.item->note() = entry.oldNote;
    }
    m_window->doUpdate();
}

#include "ui/pianoroll/NoteDragCommand.h"

#include "commands/CommandHost.h"

#include <QCoreApplication>

NoteDragCommand::NoteDragCommand(CommandHost* window, Track::Item* item, float time, const Note& note)
    : _window(window)
{
    _entries.append({item, item->time(), item->note(), time, note});
    _index.insert(item, 0);
    updateText();
}

void NoteDragCommand::updateText()
{
    setText(_entries.size() == 1 ? QCoreApplication::translate("Commands", "edit note")
                                 : QCoreApplication::translate("Commands", "edit notes"));
}

void NoteDragCommand::extend(Track::Item* item, float time, const Note& note)
{
    const auto found = _index.constFind(item);
    if (found == _index.constEnd()) {
        _index.insert(item, _entries.size());
        _entries.append({item, item->time(), item->note(), time, note});
        if (_entries.size() == 2)
            updateText();
    } else {
        Entry& entry = _entries[*found];
        entry.newTime = time;
        entry.newNote = note;
    }
    item->setTime(time);
    item->note() = note;
}

void NoteDragCommand::redo()
{
    for (const Entry& entry : std::as_const(_entries)) {
        entry.item->setTime(entry.newTime);
        entry.item->note() = entry.newNote;
    }
    if (_pushed)
        _window->doUpdate();
    _pushed = true;
}

void NoteDragCommand::undo()
{
    for (const Entry& entry : std::as_const(_entries)) {
        entry.item->setTime(entry.oldTime);
        entry.item->note() = entry.oldNote;
    }
    _window->doUpdate();
}

/*
 * Applies and reverts changes to the project's pattern list. Renaming acts on the pattern itself,
 * while moving, deleting and inserting go through the host by index. Redo records what really
 * happened, and undo works from that record, so a refused move or deletion undoes to nothing. The
 * saved indexes hold because the undo stack replays commands in strict order. A pattern taken out
 * belongs to its command, together with its playlist items.
 */
#include "commands/PatternCommands.h"

#include "commands/CommandHost.h"
#include "model/Pattern.h"
#include "model/Project.h"

#include <QCoreApplication>

#include <algorithm>

SetPatternNameCommand::SetPatternNameCommand(CommandHost* window, Pattern& pattern, const QString& name)
    : _window(window)
    , _pattern(&pattern)
    , _oldName(pattern.name())
    , _newName(name)
{
    setText(QCoreApplication::translate("Commands", "set pattern name"));
}

void SetPatternNameCommand::redo()
{
    _pattern->setName(_newName);
    _window->doUpdate();
}

void SetPatternNameCommand::undo()
{
    _pattern->setName(_oldName);
    _window->doUpdate();
}

MovePatternUpCommand::MovePatternUpCommand(CommandHost* window, int index)
    : _window(window)
    , _index(index)
{
    setText(QCoreApplication::translate("Commands", "move pattern up"));
}

void MovePatternUpCommand::redo()
{
    // Checked at every redo. The first pattern has nothing above it, and undoing a move that never
    // happened would swap two others.
    _moved = _index >= 1 && _index < _window->project().patterns().size();
    if (_moved) {
        _window->movePatternUp(_index);
    }
}

void MovePatternUpCommand::undo()
{
    if (_moved) {
        // The pattern now sits one higher: moved up from 2 it is at 1, and moving 1 down restores
        // both.
        _window->movePatternDown(_index - 1);
    }
}

MovePatternDownCommand::MovePatternDownCommand(CommandHost* window, int index)
    : _window(window)
    , _index(index)
{
    setText(QCoreApplication::translate("Commands", "move pattern down"));
}

void MovePatternDownCommand::redo()
{
    // With three patterns the last index that can move down is 1.
    _moved = _index >= 0 && _index < _window->project().patterns().size() - 1;
    if (_moved) {
        _window->movePatternDown(_index);
    }
}

void MovePatternDownCommand::undo()
{
    if (_moved) {
        _window->movePatternUp(_index + 1);
    }
}

DeletePatternCommand::DeletePatternCommand(CommandHost* window, int index)
    : _window(window)
    , _index(index)
{
    setText(QCoreApplication::translate("Commands", "delete pattern"));
}

DeletePatternCommand::~DeletePatternCommand()
{
    // Undo empties both members, so this frees only what is still out of the project.
    delete _pattern;
    qDeleteAll(_items);
}

void DeletePatternCommand::redo()
{
    // Read before the deletion, which may change which pattern is in front.
    _frontPattern = _window->project().frontPattern();
    _pattern = _window->deletePattern(_index, _items);
}

void DeletePatternCommand::undo()
{
    if (_pattern) {
        _window->insertPattern(_index, _pattern, _items);
        // The project owns the pattern and items again; keeping them here would delete them twice.
        _pattern = nullptr;
        _items.clear();
        // The insertion keeps the front on the pattern that took the deleted one's place; a deleted front
        // pattern is in front again.
        if (_window->project().frontPattern() != _frontPattern) {
            _window->project().setFrontPattern(_frontPattern);
            _window->doUpdate();
        }
    }
}

InsertPatternCommand::InsertPatternCommand(CommandHost* window, int index)
    : _window(window)
    , _index(index)
{
    setText(QCoreApplication::translate("Commands", "insert pattern"));
}

InsertPatternCommand::~InsertPatternCommand()
{
    if (_held) {
        delete _pattern;
        qDeleteAll(_items);
    }
}

void InsertPatternCommand::redo()
{
    Project& project = _window->project();
    // The project clamps the index; the command keeps the place the pattern really took.
    _index = std::clamp(_index, 0, int(project.patterns().size()));
    // Null only before the first redo. Later redos reuse the same pattern, so later commands that
    // point to it stay valid.
    if (!_pattern) {
        Pattern* pattern = newPattern();
        _window->insertPattern(_index, pattern, {});
        // Read back from the list, because newPattern() may give null and the host then creates
        // the pattern itself.
        _pattern = project.patterns().at(_index);
        return;
    }
    if (_held) {
        _window->insertPattern(_index, _pattern, _items);
        _items.clear();
        _held = false;
    }
}

void InsertPatternCommand::undo()
{
    // A project keeps one pattern: with only this one left it stays in place, and the next redo finds it
    // there.
    Pattern* taken = _window->deletePattern(_index, _items);
    Q_ASSERT(!taken || taken == _pattern);
    // True hands the pattern and its items to this command. After a refusal it stays false, so
    // neither the destructor nor the next redo touches the pattern.
    _held = taken != nullptr;
}

// The copy goes to index + 1, so the source keeps its index and a redo can still find it there.
DuplicatePatternCommand::DuplicatePatternCommand(CommandHost* window, int index)
    : InsertPatternCommand(window, index + 1)
    , _sourceIndex(index)
{
    setText(QCoreApplication::translate("Commands", "duplicate pattern"));
}

Pattern* DuplicatePatternCommand::newPattern()
{
    const Project& project = _window->project();
    const Pattern* source = project.getPattern(_sourceIndex);
    // A source index without a pattern gives an empty pattern instead of a copy.
    return source ? source->copy() : new Pattern;
}

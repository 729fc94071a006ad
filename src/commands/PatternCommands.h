#pragma once

// Commands on the project's list of patterns. A pattern's index is what playlist items name, so every
// structural change goes through the window, which renumbers and refreshes.

#include "model/Playlist.h"

#include <QList>
#include <QString>
#include <QUndoCommand>

class CommandHost;
class Pattern;

class SetPatternNameCommand : public QUndoCommand
{
public:
    SetPatternNameCommand(CommandHost* window, Pattern& pattern, const QString& name);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Pattern* _pattern;
    QString _oldName;
    QString _newName;
};

class MovePatternUpCommand : public QUndoCommand
{
public:
    MovePatternUpCommand(CommandHost* window, int index);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _index;
    bool _moved = false;
};

class MovePatternDownCommand : public QUndoCommand
{
public:
    MovePatternDownCommand(CommandHost* window, int index);
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _index;
    bool _moved = false;
};

// Holds the deleted pattern and the playlist items that placed it while done.
class DeletePatternCommand : public QUndoCommand
{
public:
    DeletePatternCommand(CommandHost* window, int index);
    ~DeletePatternCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    int _index;
    Pattern* _pattern = nullptr;
    QList<Playlist::Item*> _items;
    int _frontPattern = 0;
};

// Inserts a pattern (a new empty one, or a copy of another) and keeps it while undone.
class InsertPatternCommand : public QUndoCommand
{
public:
    InsertPatternCommand(CommandHost* window, int index);
    ~InsertPatternCommand() override;
    void undo() override;
    void redo() override;

protected:
    // The pattern the first redo inserts (owned by the caller), null for a new empty one.
    virtual Pattern* newPattern() { return nullptr; }

    CommandHost* _window;
    int _index;

private:
    Pattern* _pattern = nullptr;
    QList<Playlist::Item*> _items;
    bool _held = false;
};

// Inserts a deep copy of the pattern at index right after it.
class DuplicatePatternCommand : public InsertPatternCommand
{
public:
    DuplicatePatternCommand(CommandHost* window, int index);

protected:
    Pattern* newPattern() override;

private:
    int _sourceIndex;
};

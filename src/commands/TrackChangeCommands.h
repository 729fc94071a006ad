#pragma once

// Commands on a track's settings changes and pitch changes.

#include "model/Track.h"

#include <QList>
#include <QMap>
#include <QUndoCommand>

#include <memory>

class ChannelSettings;
class CommandHost;

class AddTrackSettingsChangeCommand : public QUndoCommand
{
public:
    // Places a copy of settings as they are now; later edits of the channel do not reach it.
    AddTrackSettingsChangeCommand(CommandHost* window, Track& track, float time, const ChannelSettings* settings);
    ~AddTrackSettingsChangeCommand() override;
    void undo() override;
    void redo() override;

    // Null until the first redo, and when a change already stood at that time.
    Track::SettingsChange* change() const { return _change; }

private:
    CommandHost* _window;
    Track* _track;
    float _time;
    std::unique_ptr<ChannelSettings> _settings;
    Track::SettingsChange* _change = nullptr;
    bool _created = false;
    bool _done = false;
};

class RemoveTrackSettingsChangeCommand : public QUndoCommand
{
public:
    RemoveTrackSettingsChangeCommand(CommandHost* window, Track& track, Track::SettingsChange* change);
    ~RemoveTrackSettingsChangeCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Track* _track;
    Track::SettingsChange* _change;
    bool _done = false;
};

class AddPitchChangeCommand : public QUndoCommand
{
public:
    AddPitchChangeCommand(CommandHost* window, Track& track, float time, float pitch);
    ~AddPitchChangeCommand() override;
    void undo() override;
    void redo() override;

    Track::PitchChange* change() const { return _change; }

private:
    CommandHost* _window;
    Track* _track;
    float _time;
    float _pitch;
    Track::PitchChange* _change = nullptr;
    bool _created = false;
    bool _done = false;
};

class EditPitchChangeCommand : public QUndoCommand
{
public:
    // selection: the points dragged together with this one; their edits merge into this command.
    EditPitchChangeCommand(CommandHost* window, Track::PitchChange* change, float time, float pitch,
                           const QList<Track::PitchChange*>& selection);
    ~EditPitchChangeCommand() override;
    void undo() override;
    // The redo of the push leaves the window alone; the pitch lane repaints itself while dragging.
    void redo() override;
    void undoNoUpdate();
    void redoNoUpdate();
    int id() const override { return 'H'; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    CommandHost* _window;
    bool _updated = false;
    float _newTime;
    float _newPitch;
    Track::PitchChange* _change;
    float _oldTime;
    float _oldPitch;
    QMap<Track::PitchChange*, EditPitchChangeCommand*> _children;
    QList<Track::PitchChange*> _selection;
};

class RemovePitchChangeCommand : public QUndoCommand
{
public:
    RemovePitchChangeCommand(CommandHost* window, Track& track, Track::PitchChange* change);
    ~RemovePitchChangeCommand() override;
    void undo() override;
    void redo() override;

private:
    CommandHost* _window;
    Track* _track;
    Track::PitchChange* _change;
    bool _done = false;
};

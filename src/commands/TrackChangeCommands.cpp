/*
 * Adds, edits and removes a track's settings changes and pitch changes as undoable steps. Adding
 * creates the change on the first redo; afterwards the same object is taken out and put back,
 * which keeps pointers in other commands good. From _done the destructor works out whether the
 * change is out of the track and so the command's to free. Pitch edits write into the change in
 * place, and edits of other selected points merge in as children, one per point.
 */
#include "commands/TrackChangeCommands.h"

#include "commands/CommandHost.h"
#include "model/ChannelSettings.h"

#include <QCoreApplication>

AddTrackSettingsChangeCommand::AddTrackSettingsChangeCommand(CommandHost* window, Track& track, float time,
                                                             const ChannelSettings* settings)
    : _window(window)
    , _track(&track)
    , _time(time)
    , _settings(settings->copy())
{
    setText(QCoreApplication::translate("Commands", "add track settings change"));
}

AddTrackSettingsChangeCommand::~AddTrackSettingsChangeCommand()
{
    if (!_done) {
        delete _change;
    }
}

void AddTrackSettingsChangeCommand::redo()
{
    if (!_created) {
        _created = true;
        ChannelSettings* settings = _settings->copy();
        _change = _track->addSettingsChange(_time, settings);
        // The track gets a copy of its own, apart from the one in _settings. Null means that no
        // change was made and the copy was not used, so it is freed here.
        if (!_change) {
            delete settings;
        }
    } else if (_change) {
        _track->settingsChanges().append(_change);
    }
    _done = true;
    _window->doUpdate();
}

void AddTrackSettingsChangeCommand::undo()
{
    if (_change) {
        // The command uses the change again after this, in redo or in the destructor, so it must
        // survive its removal.
        _track->removeSettingsChange(_change, true);
    }
    _done = false;
    _window->doUpdate();
}

RemoveTrackSettingsChangeCommand::RemoveTrackSettingsChangeCommand(CommandHost* window, Track& track,
                                                                   Track::SettingsChange* change)
    : _window(window)
    , _track(&track)
    , _change(change)
{
    setText(QCoreApplication::translate("Commands", "remove track settings change"));
}

RemoveTrackSettingsChangeCommand::~RemoveTrackSettingsChangeCommand()
{
    if (_done) {
        delete _change;
    }
}

void RemoveTrackSettingsChangeCommand::redo()
{
    _track->removeSettingsChange(_change, true);
    _done = true;
    _window->doUpdate();
}

void RemoveTrackSettingsChangeCommand::undo()
{
    // The change goes to the end of the list, whatever its place was before.
    _track->settingsChanges().append(_change);
    _done = false;
    _window->doUpdate();
}

AddPitchChangeCommand::AddPitchChangeCommand(CommandHost* window, Track& track, float time, float pitch)
    : _window(window)
    , _track(&track)
    , _time(time)
    , _pitch(pitch)
{
    setText(QCoreApplication::translate("Commands", "add pitch change"));
}

AddPitchChangeCommand::~AddPitchChangeCommand()
{
    if (!_done) {
        delete _change;
    }
}

void AddPitchChangeCommand::redo()
{
    if (!_created) {
        _created = true;
        // A null result is kept: undo and later redos then leave the track alone.
        _change = _track->addPitchChange(_time, _pitch);
    } else if (_change) {
        _track->addPitchChanges({_change});
    }
    _done = true;
    _window->doUpdate();
}

void AddPitchChangeCommand::undo()
{
    if (_change) {
        _track->removePitchChange(_change, true);
    }
    _done = false;
    _window->doUpdate();
}

EditPitchChangeCommand::EditPitchChangeCommand(CommandHost* window, Track::PitchChange* change, float time,
                                               float pitch, const QList<Track::PitchChange*>& selection)
    : _window(window)
    , _newTime(time)
    , _newPitch(pitch)
    , _change(change)
    , _oldTime(change->time())
    , _oldPitch(change->pitch())
    , _selection(selection)
{
    setText(QCoreApplication::translate("Commands", "edit pitch change"));
}

EditPitchChangeCommand::~EditPitchChangeCommand()
{
    qDeleteAll(_children);
}

// Overwrites the point in place instead of replacing it, so the track and other commands keep the
// same pointer. Children run through the same method, so the caller can refresh once for the whole
// drag.
void EditPitchChangeCommand::redoNoUpdate()
{
    *_change = Track::PitchChange(_newTime, _newPitch);
    for (EditPitchChangeCommand* child : std::as_const(_children)) {
        child->redoNoUpdate();
    }
}

void EditPitchChangeCommand::undoNoUpdate()
{
    for (EditPitchChangeCommand* child : std::as_const(_children)) {
        child->undoNoUpdate();
    }
    *_change = Track::PitchChange(_oldTime, _oldPitch);
}

void EditPitchChangeCommand::redo()
{
    redoNoUpdate();
    // _updated is false just on the first call, the one made by the push; a redo after an undo
    // finds it true and refreshes.
    if (_updated) {
        _window->doUpdate();
    }
    _updated = true;
}

void EditPitchChangeCommand::undo()
{
    undoNoUpdate();
    _window->doUpdate();
}

bool EditPitchChangeCommand::mergeWith(const QUndoCommand* other)
{
    const auto* edit = dynamic_cast<const EditPitchChangeCommand*>(other);
    if (!edit) {
        return false;
    }
    // The old time and pitch stay, so a point dragged from pitch 0 to 1 and then to 2 goes back to
    // 0 in one undo.
    if (edit->_change == _change) {
        _newTime = edit->_newTime;
        _newPitch = edit->_newPitch;
        return true;
    }
    if (!_selection.contains(edit->_change)) {
        return false;
    }
    if (EditPitchChangeCommand* child = _children.value(edit->_change)) {
        child->mergeWith(edit);
        return true;
    }
    auto* child = new EditPitchChangeCommand(edit->_window, edit->_change, edit->_newTime, edit->_newPitch,
                                             edit->_selection);
    // The constructor read the point after edit's redo had moved it, so the true starting values
    // are copied over.
    child->_oldTime = edit->_oldTime;
    child->_oldPitch = edit->_oldPitch;
    _children.insert(edit->_change, child);
    return true;
}

RemovePitchChangeCommand::RemovePitchChangeCommand(CommandHost* window, Track& track, Track::PitchChange* change)
    : _window(window)
    , _track(&track)
    , _change(change)
{
    setText(QCoreApplication::translate("Commands", "remove pitch change"));
}

RemovePitchChangeCommand::~RemovePitchChangeCommand()
{
    // The change is out of the track after redo and back in it after undo; freeing it in the
    // second case would leave the track a dangling pointer.
    if (_done) {
        delete _change;
    }
}

void RemovePitchChangeCommand::redo()
{
    _track->removePitchChange(_change, true);
    _done = true;
    _window->doUpdate();
}

void RemovePitchChangeCommand::undo()
{
    _track->addPitchChanges({_change});
    _done = false;
    _window->doUpdate();
}

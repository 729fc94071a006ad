#pragma once

#include "model/Channel.h"
#include "model/Playlist.h"
#include "model/Track.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <memory>

class ChannelSettings;
class Pattern;
class Project;
class Vellophone;

// Tracks of one channel, keyed by the pattern that held them: what a channel deletion hands out and a
// re-insertion takes back.
using ChannelTracks = QMap<Pattern*, Track*>;
// Settings changes taken out of a channel's tracks, each with the track it came from.
using TrackSettingsChanges = QList<QPair<Track*, Track::SettingsChange*>>;

// What every edit command changes the project through: the main window implements it, so that a change of
// the channel or pattern list also moves or closes the editor windows and refreshes what is on screen.
// Tests implement it on a bare project.
//
// Channels are addressed by index. Whatever an operation takes out of the project is handed to the caller,
// never deleted, so that undo can put the very same objects back.
class CommandHost
{
public:
    virtual ~CommandHost() = default;

    // The project every command edits. Stays the same object while the host lives.
    virtual Project& project() = 0;
    // The current playback device; may be null where there is none.
    virtual Vellophone* vellophone() = 0;

    // Full refresh of every view from the project.
    virtual void doUpdate() = 0;
    // Refresh of the open instrument editors and piano rolls only.
    virtual void channelSettingsUpdated() = 0;

    // Channel and its windows trade places with the one above (below); nothing at the first (last) index.
    virtual void moveChannelUp(int index) = 0;
    virtual void moveChannelDown(int index) = 0;
    // Removes the channel at index and closes its editor windows; returns the channel (sharing its settings
    // object) and hands its track objects out through tracks (deleted when tracks is null).
    virtual Channel deleteChannel(int index, ChannelTracks* tracks) = 0;
    // Inserts the channel (sharing its settings object) at index with the given tracks back in their
    // patterns (the project takes them over); the windows of the later channels stay with their channels.
    virtual void addChannel(int index, const Channel& channel, const ChannelTracks& tracks) = 0;
    // Appends a default channel named "Channel <new count>".
    virtual void addChannel() = 0;
    // The volume of the channel's settings.
    virtual int getChannelVolume(int index) = 0;
    // Sets the volume of the channel's settings and the rack's dial, without the dial pushing a command.
    virtual void setChannelVolume(int index, int volume) = 0;
    // Closes the channel's editors, gives it settings (new defaults of type keeping the volume when null;
    // the type then follows the object's class), takes every settings change out of its tracks in every
    // pattern (handed out through removed, deleted when null), then refreshes.
    virtual void setChannelType(int index, Channel::Type type, const std::shared_ptr<ChannelSettings>& settings,
                                TrackSettingsChanges* removed) = 0;
    // The number of channels.
    virtual int channels() const = 0;

    // Pattern trades places with its neighbour, playlist items and front pattern following; then refresh.
    virtual void movePatternUp(int index) = 0;
    virtual void movePatternDown(int index) = 0;
    // Takes the pattern at index out of the project and returns it with the playlist items that placed it
    // (the caller owns both), then refreshes; null and no items when the project refuses (under two
    // patterns, bad index).
    virtual Pattern* deletePattern(int index, QList<Playlist::Item*>& items) = 0;
    // Inserts pattern (a new empty one when null; ownership taken) at index and, for a given pattern,
    // returns items to the playlist; then refreshes.
    virtual void insertPattern(int index, Pattern* pattern, const QList<Playlist::Item*>& items) = 0;

    // Shows text in the status line.
    virtual void setStatusMessage(const QString& text) = 0;

protected:
    // The model side of the operations above, for every host to share.
    static Channel deleteChannelInProject(Project& project, int index, ChannelTracks* tracks);
    static void setChannelTypeInProject(Project& project, int index, Channel::Type type,
                                        const std::shared_ptr<ChannelSettings>& settings,
                                        TrackSettingsChanges* removed);
    static Pattern* deletePatternInProject(Project& project, int index, QList<Playlist::Item*>& items);
    static void insertPatternInProject(Project& project, int index, Pattern* pattern,
                                       const QList<Playlist::Item*>& items);
};

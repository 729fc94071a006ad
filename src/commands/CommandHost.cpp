/*
 * Edits the Project behind the host's channel and pattern operations, leaving windows and
 * refreshing to the host that calls these helpers. Objects taken out travel back through return
 * values and out parameters, so a command can later return the same ones.
 */
#include "commands/CommandHost.h"

#include "model/ChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"

Channel CommandHost::deleteChannelInProject(Project& project, int index, ChannelTracks* tracks)
{
    return project.removeChannel(index, tracks);
}

void CommandHost::setChannelTypeInProject(Project& project, int index, Channel::Type type,
                                          const std::shared_ptr<ChannelSettings>& settings,
                                          TrackSettingsChanges* removed)
{
    // A bad index leaves removed as it was, so the caller has nothing to put back.
    if (index < 0 || index >= project.channelCount()) {
        return;
    }
    Channel& channel = project.getChannel(index);
    // Given settings win over type, which is then not looked at.
    if (settings) {
        channel.setSettings(settings);
    } else {
        channel.setType(type);
    }
    // Settings changes hold settings of the old type; other channels keep theirs.
    for (Pattern* pattern : project.patterns()) {
        if (!pattern->hasTrack(index)) {
            continue;
        }
        Track* track = pattern->getTrack(index);
        // A copy, because the loop below takes entries out of the track's own list.
        const QList<Track::SettingsChange*> changes = track->settingsChanges();
        for (Track::SettingsChange* change : changes) {
            track->removeSettingsChange(change, removed != nullptr);
            if (removed) {
                removed->append({track, change});
            }
        }
    }
}

Pattern* CommandHost::deletePatternInProject(Project& project, int index, QList<Playlist::Item*>& items)
{
    return project.takePattern(index, items);
}

void CommandHost::insertPatternInProject(Project& project, int index, Pattern* pattern,
                                         const QList<Playlist::Item*>& items)
{
    project.insertPattern(index, pattern);
    // The pattern goes in first, as playlist items name patterns by index. Without a given pattern
    // the items are ignored.
    if (pattern) {
        project.playlist().addItems(items);
    }
}

/*
 * Carries out the host's channel and pattern operations on its own project. Simple ones go
 * straight to the project, while deletion, type change and pattern insertion use helper functions
 * that take the project as an argument. The type change and the pattern operations end in
 * doUpdate(); moving, adding or deleting a channel and setting its volume do not, so a refresh
 * counted around those comes from the caller.
 */
#include "commands/support/CountingHost.h"

#include "model/ChannelSettings.h"

void CountingHost::moveChannelUp(int index)
{
    _project.moveChannelUp(index);
}

void CountingHost::moveChannelDown(int index)
{
    _project.moveChannelDown(index);
}

Channel CountingHost::deleteChannel(int index, ChannelTracks* tracks)
{
    return deleteChannelInProject(_project, index, tracks);
}

void CountingHost::addChannel(int index, const Channel& channel, const ChannelTracks& tracks)
{
    _project.addChannel(index, channel, tracks);
}

void CountingHost::addChannel()
{
    _project.addChannel();
}

int CountingHost::getChannelVolume(int index)
{
    return _project.getChannel(index).settings()->volume();
}

void CountingHost::setChannelVolume(int index, int volume)
{
    _project.getChannel(index).settings()->setVolume(volume);
}

void CountingHost::setChannelType(int index, Channel::Type type, const std::shared_ptr<ChannelSettings>& settings,
                                  TrackSettingsChanges* removed)
{
    setChannelTypeInProject(_project, index, type, settings, removed);
    doUpdate();
}

void CountingHost::movePatternUp(int index)
{
    _project.movePatternUp(index);
    doUpdate();
}

void CountingHost::movePatternDown(int index)
{
    _project.movePatternDown(index);
    doUpdate();
}

Pattern* CountingHost::deletePattern(int index, QList<Playlist::Item*>& items)
{
    // The pattern is taken out before the refresh, and its pointer is kept to be returned
    // afterwards.
    Pattern* pattern = deletePatternInProject(_project, index, items);
    doUpdate();
    return pattern;
}

void CountingHost::insertPattern(int index, Pattern* pattern, const QList<Playlist::Item*>& items)
{
    insertPatternInProject(_project, index, pattern, items);
    doUpdate();
}

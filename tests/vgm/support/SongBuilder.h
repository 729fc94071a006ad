#pragma once

#include "model/Channel.h"
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"

#include <QByteArray>

namespace vgmtest {

// A project made in the test: channels, notes in patterns, and pattern placements.
class SongBuilder
{
public:
    // Appends a channel of the type; returns its index.
    int channel(Channel::Type type);
    // The channel's settings, as the class of its type.
    template <class Settings>
    Settings& settings(int channel)
    {
        return dynamic_cast<Settings&>(*project.getChannel(channel).settings());
    }
    Track* track(int pattern, int channel) { return project.getPattern(pattern)->getTrack(channel); }
    void note(int pattern, int channel, float time, int key, float duration, int velocity = 100);
    void place(int pattern, float time) { project.playlist().addItem(time, pattern); }

    Project project;
};

// Header fields of a compiled file.
quint32 headerU32(const QByteArray& file, int offset);

} // namespace vgmtest

/*
 * Builds a project for tests, where a new channel takes the last index and a note lands in that
 * channel's track of the given pattern.
 */
#include "vgm/support/SongBuilder.h"

#include "vgm/support/VgmCommands.h"

namespace vgmtest {

int SongBuilder::channel(Channel::Type type)
{
    project.addChannel();
    const int index = project.channelCount() - 1;
    project.getChannel(index).setType(type);
    return index;
}

void SongBuilder::note(int pattern, int channel, float time, int key, float duration, int velocity)
{
    track(pattern, channel)->addItem(time, Note(key, duration, velocity));
}

quint32 headerU32(const QByteArray& file, int offset)
{
    return u32(file, offset);
}

} // namespace vgmtest

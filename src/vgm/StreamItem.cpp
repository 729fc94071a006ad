/*
 * Builds a note item tagged for itemAs; it starts as a note-on with no channel assigned yet.
 */
#include "vgm/StreamItem.h"

namespace vgm {

StreamNoteItem::StreamNoteItem(float time, Channel::Type type, const Track* track, const Note& note,
                               const ChannelSettings* channelSettings)
    : StreamItem(time, kType)
    , m_type(type)
    , m_track(track)
    , m_note(note)
    , m_channelSettings(channelSettings)
{
}

} // namespace vgm

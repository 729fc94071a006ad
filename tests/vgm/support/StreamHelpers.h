#pragma once

#include "model/Channel.h"
#include "model/Note.h"
#include "vgm/VGMStream.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <vector>

class ChannelSettings;
class Project;

namespace vgmtest {

// Owns the items a test builds, and deletes them at its end as the compiler's callers do.
class Items
{
public:
    ~Items() { qDeleteAll(list); }

    VGMStream::StreamNoteItem* note(float time, Channel::Type type, int channel, const Note& note,
                                    const ChannelSettings* settings, const Track* track = nullptr)
    {
        auto* item = new VGMStream::StreamNoteItem(time, type, track, note, settings);
        item->setChannel(channel);
        list.append(item);
        return item;
    }

    // The note-off twin of a note item, at the given time.
    VGMStream::StreamNoteItem* off(const VGMStream::StreamNoteItem* on, float time)
    {
        auto* item = new VGMStream::StreamNoteItem(*on);
        item->setOn(false);
        item->setTime(time);
        list.append(item);
        return item;
    }

    template <class Item>
    Item* add(Item* item)
    {
        list.append(item);
        return item;
    }

    QList<VGMStream::StreamItem*> list;
};

// Note-on (and, with off, note-off) of one note on a physical channel, encoded on its own.
QByteArray encodeNote(VGMStream& stream, const Project& project, Channel::Type type, int channel, const Note& note,
                      const ChannelSettings* settings, bool on = true);

QByteArray encodeSettings(VGMStream& stream, const Project& project, int channel, const ChannelSettings* settings,
                          int velocity = 100);

// Sum of the samples that decoded commands wait (plain waits, PCM steps, ticks and DAC runs).
long long waitedSamples(const QByteArray& commands);

} // namespace vgmtest

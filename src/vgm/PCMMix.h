#pragma once

#include "vgm/StreamItem.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

class PCMChannelSettings;
class ROM;

// The compiler's own PCM mixer: every PCM note of a sorted item list mixed into one unsigned 8-bit stream
// at the output rate, for the targets that play PCM through the waits rather than a mixer of their own.
class PCMMix
{
public:
    // One byte per sample while a PCM note sounds (up to its sample's end or its own, whichever is first),
    // nothing for the silent stretches between PCM notes. file: the ROM file's bytes, rom: its samples.
    // Items are placed at their time after origin converted to samples, as the encoder places them.
    static QByteArray mix(const QByteArray& file, const ROM& rom, int tempo, const QList<vgm::StreamItem*>& items,
                          float origin);
    // The same mix appended to mix, which should have room for bound() more bytes: a file can take the mix
    // straight into its data block, with no buffer of its own to copy from.
    static void mixInto(QByteArray& mix, const QByteArray& file, const ROM& rom, int tempo,
                        const QList<vgm::StreamItem*>& items, float origin);
    // At most how many bytes the mix of the items takes: one per sample up to the last item.
    static qsizetype bound(int tempo, const QList<vgm::StreamItem*>& items, float origin);

    // Offset and size of the sample the settings bind to key, when the ROM holds it.
    static bool sample(const ROM& rom, const PCMChannelSettings* settings, int key, uint32_t& offset,
                       uint16_t& size);
};

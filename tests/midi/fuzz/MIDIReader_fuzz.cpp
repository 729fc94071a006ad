// Feeds arbitrary bytes to the MIDI file reader and to everything that walks what it read.
#include "midi/MIDI.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MIDIFile file;
    file.readData(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    file.tempo();
    const QByteArray encoded = file.encode();
    int division = 0;
    for (const MIDIChunk* chunk : file.chunks()) {
        if (const auto* header = dynamic_cast<const MIDIHeader*>(chunk))
            division = header->division();
        if (const auto* track = dynamic_cast<const MIDITrack*>(chunk)) {
            for (int channel = 0; channel < 16; ++channel)
                track->name(channel);
            qDeleteAll(MIDI::toTrackItems(*track, division));
            for (const QList<Track::Item*>& items : MIDI::toTracks(*track, division))
                qDeleteAll(items);
        }
    }
    // What was written must read again.
    MIDIFile again;
    again.readData(encoded);
    return 0;
}

#include "vgm/PCMMix.h"

#include "model/PCMChannelSettings.h"
#include "model/ROM.h"
#include "model/Timing.h"
#include "vgm/PCMEncoder.h"
#include "vgm/VGMFile.h"

#include <algorithm>
#include <array>

using vgm::itemAs;
using vgm::StreamItem;
using vgm::StreamNoteItem;

namespace {

// Signed sums of sample values about 0 to unsigned 8-bit bytes about 128, clamped. A loop of its own, so the
// compiler can run it on whole vectors.
void toUnsignedBytes(const int* sums, uint32_t count, char* out)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = char(std::clamp(sums[i] + 128, 0, 255));
}

} // namespace

bool PCMMix::sample(const ROM& rom, const PCMChannelSettings* settings, int key, uint32_t& offset, uint16_t& size)
{
    if (!settings)
        return false;
    const auto mapping = settings->keySampleMappings().constFind(key);
    if (mapping == settings->keySampleMappings().constEnd())
        return false;
    const int index = mapping.value();
    if (index < 0 || index >= rom.count())
        return false;
    offset = rom.offsets().at(index);
    size = rom.size(index);
    return true;
}

qsizetype PCMMix::bound(int tempo, const QList<StreamItem*>& items, float origin)
{
    // The stream can hold no more PCM than it has samples.
    if (items.isEmpty())
        return 0;
    const int64_t last = Timing::beatsToSamples64(items.last()->time() - origin, tempo);
    return qsizetype(std::clamp<int64_t>(last, 0, 1 << 28));
}

QByteArray PCMMix::mix(const QByteArray& file, const ROM& samples, int tempo, const QList<StreamItem*>& items,
                       float origin)
{
    QByteArray mix;
    mix.reserve(bound(tempo, items, origin));
    VGMFile::adviseLarge(mix);
    mixInto(mix, file, samples, tempo, items, origin);
    return mix;
}

void PCMMix::mixInto(QByteArray& mix, const QByteArray& file, const ROM& samples, int tempo,
                     const QList<StreamItem*>& items, float origin)
{

    struct Voice {
        bool active;
        qint64 position; // next byte in the file
        uint32_t left;   // bytes of the sample still to play
        int shift;
    };
    std::array<Voice, PCMEncoder::kVoices> voices{}; // mixed in ascending channel order
    const char* bytes = file.constData();
    const qint64 fileSize = file.size();
    int64_t previous = 0;
    uint32_t pos = 0;
    uint32_t end = 0;
    bool playing = false;

    auto mixBytes = [&](uint32_t count) {
        const qsizetype first = mix.size();
        mix.resize(first + qsizetype(count));
        char* out = mix.data() + first;
        // In blocks small enough to stay in cache: voice by voice (integer sums do not depend on the order),
        // then clamped.
        constexpr uint32_t kBlock = 4096;
        int sums[kBlock];
        for (uint32_t done = 0; done < count; done += kBlock) {
            const uint32_t block = std::min(kBlock, count - done);
            std::fill(sums, sums + block, 0);
            for (Voice& voice : voices) {
                if (!voice.active)
                    continue;
                // A sample that runs past the end of the file ends there.
                const qint64 available = std::max<qint64>(0, fileSize - voice.position);
                const uint32_t n = uint32_t(std::min<qint64>({qint64(block), qint64(voice.left), available}));
                const quint8* from = reinterpret_cast<const quint8*>(bytes) + voice.position;
                const int shift = voice.shift;
                for (uint32_t i = 0; i < n; ++i)
                    sums[i] += (int(from[i]) - 128) >> shift;
                voice.position += n;
                voice.left -= n;
                if (voice.left == 0 || n < block)
                    voice.active = false;
            }
            toUnsignedBytes(sums, block, out + done);
        }
    };

    for (const StreamItem* item : items) {
        const int64_t at = std::max(previous, Timing::beatsToSamples64(item->time() - origin, tempo));
        const int64_t gap = at - previous;
        previous = at;
        if (gap > 0 && playing) {
            const uint32_t count = uint32_t(std::min<int64_t>(gap, end - pos));
            mixBytes(count);
            pos += count;
            if (pos == end)
                playing = false;
        }
        const auto* note = itemAs<StreamNoteItem>(item);
        // A note that got no voice is not heard, here as in the encoder.
        if (!note || note->type() != Channel::PCM || note->channel() < 0)
            continue;
        if (note->channel() >= PCMEncoder::kVoices)
            continue;
        if (!note->on()) {
            voices[note->channel()].active = false;
            continue;
        }
        uint32_t offset = 0;
        uint16_t size = 0;
        const auto* pcm = dynamic_cast<const PCMChannelSettings*>(note->channelSettings());
        if (!sample(samples, pcm, note->note().key(), offset, size))
            continue;
        const int volume = pcm ? pcm->volume() : 100;
        const int level = int(float(note->note().velocity()) * float(volume) / 100.0f);
        const int shift = std::clamp(int(float(100 - level) * 4.0f / 100.0f), 0, 4);
        voices[note->channel()] = Voice{size > 0, qint64(offset), size, shift};
        const int64_t lasts = Timing::beatsToSamples64(note->note().duration(), tempo);
        const uint32_t length = uint32_t(std::clamp<int64_t>(lasts, 0, size));
        if (end < pos + length) {
            end = pos + length;
            playing = true;
        }
    }
}

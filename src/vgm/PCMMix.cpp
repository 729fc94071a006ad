#include "vgm/PCMMix.h"

#include "model/PCMChannelSettings.h"
#include "model/ROM.h"
#include "model/Timing.h"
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
    const int64_t last = Timing::beatsToSamples64(items.last()->time(), origin, tempo);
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
    Reader reader(file, samples, tempo, items, origin);
    // A run at a time, so the buffer grows by exactly what is mixed.
    while (const uint32_t run = reader.nextRun()) {
        const qsizetype first = mix.size();
        mix.resize(first + qsizetype(run));
        reader.read(mix.data() + first, qsizetype(run));
    }
}

PCMMix::Reader::Reader(const QByteArray& file, const ROM& rom, int tempo, const QList<StreamItem*>& items,
                       float origin)
    : m_file(file)
    , m_rom(rom)
    , m_tempo(tempo)
    , m_items(items)
    , m_origin(origin)
{
}

uint32_t PCMMix::Reader::nextRun()
{
    while (m_runLeft == 0) {
        // The notes of the item whose gap was just mixed start only now.
        if (m_pending) {
            start(m_pending);
            m_pending = nullptr;
        }
        if (m_next >= m_items.size())
            return 0;
        const StreamItem* item = m_items[m_next++];
        const int64_t at = std::max(m_previous, Timing::beatsToSamples64(item->time(), m_origin, m_tempo));
        const int64_t gap = at - m_previous;
        m_previous = at;
        if (gap > 0 && m_playing)
            m_runLeft = uint32_t(std::min<int64_t>(gap, m_end - m_pos));
        m_pending = item;
    }
    return m_runLeft;
}

qsizetype PCMMix::Reader::read(char* out, qsizetype count)
{
    qsizetype done = 0;
    while (done < count && nextRun() > 0) {
        const uint32_t step = uint32_t(std::min<qsizetype>(count - done, qsizetype(m_runLeft)));
        mixBytes(out + done, step);
        done += step;
        m_runLeft -= step;
        m_pos += step;
        if (m_pos == m_end)
            m_playing = false;
    }
    return done;
}

void PCMMix::Reader::mixBytes(char* out, uint32_t count)
{
    const char* bytes = m_file.constData();
    const qint64 fileSize = m_file.size();
    // In blocks small enough to stay in cache: voice by voice (integer sums do not depend on the order),
    // then clamped. A voice ends inside a block only where its sample does, so the blocks may fall anywhere.
    constexpr uint32_t kBlock = 4096;
    int sums[kBlock];
    for (uint32_t done = 0; done < count; done += kBlock) {
        const uint32_t block = std::min(kBlock, count - done);
        std::fill(sums, sums + block, 0);
        for (Voice& voice : m_voices) {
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
}

void PCMMix::Reader::start(const StreamItem* item)
{
    const auto* note = itemAs<StreamNoteItem>(item);
    // A note that got no voice is not heard, here as in the encoder.
    if (!note || note->type() != Channel::PCM || note->channel() < 0)
        return;
    if (note->channel() >= PCMEncoder::kVoices)
        return;
    if (!note->on()) {
        m_voices[note->channel()].active = false;
        return;
    }
    uint32_t offset = 0;
    uint16_t size = 0;
    const auto* pcm = dynamic_cast<const PCMChannelSettings*>(note->channelSettings());
    if (!sample(m_rom, pcm, note->note().key(), offset, size))
        return;
    const int volume = pcm ? pcm->volume() : 100;
    const int level = int(float(note->note().velocity()) * float(volume) / 100.0f);
    const int shift = std::clamp(int(float(100 - level) * 4.0f / 100.0f), 0, 4);
    m_voices[note->channel()] = Voice{size > 0, qint64(offset), size, shift};
    const int64_t lasts = Timing::beatsToSamples64(note->note().duration(), m_tempo);
    const uint32_t length = uint32_t(std::clamp<int64_t>(lasts, 0, size));
    if (m_end < m_pos + length) {
        m_end = m_pos + length;
        m_playing = true;
    }
}

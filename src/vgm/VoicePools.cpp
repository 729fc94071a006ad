/*
 * Gives notes a free hardware voice and takes voices back. assignChannel picks the pool by the
 * item's channel type and stores the voice number, or -1, in the item. Pools with instruments go
 * through acquireWithInstrument, which may also append a settings item, while tone and PCM notes
 * take the first free voice. Both searches rest on PhysicalChannel::acquire, which remembers just
 * the latest interval of a voice, so notes have to be offered in ascending time. A timed voice
 * becomes free as time passes, but a held one waits for releaseChannel or reset.
 */
#include "vgm/VoicePools.h"

#include "model/PCMChannelSettings.h"

#include <algorithm>

namespace vgm {

bool PhysicalChannel::acquire(float time, float duration, bool& firstUse)
{
    // Has to be read before m_used is set below, or a first note would look like a later one.
    firstUse = !m_used;
    if (m_held)
        return false;
    // The end is exclusive: a note at 1.0 lasting 0.5 refuses a request at 1.25 and lets one at
    // 1.5 in. A request earlier than m_start also passes, since just the starting time is tested
    // and not the overlap.
    if (m_duration > 0.0f && time >= m_start && time < m_start + m_duration)
        return false;
    m_start = time;
    m_duration = duration;
    // With a duration of zero the interval test above is skipped, so m_held alone keeps the voice
    // busy.
    if (duration == 0.0f)
        m_held = true;
    m_used = true;
    return true;
}

// m_used stays set, because the chip still has the instrument after the note ends and the next
// equal note can go without a settings item.
void PhysicalChannel::release()
{
    m_held = false;
    m_start = 0.0f;
    m_duration = 0.0f;
}

void PhysicalChannel::reset()
{
    m_start = 0.0f;
    m_duration = 0.0f;
    m_held = false;
    m_used = false;
}

void VoicePools::reset()
{
    // Generic because the pools have different element types. For instrument voices the override
    // also puts the remembered settings back to their default.
    auto resetAll = [](auto& pool) {
        for (auto& channel : pool)
            channel.reset();
    };
    resetAll(m_fmChannels);
    resetAll(m_toneChannels);
    resetAll(m_noiseChannels);
    resetAll(m_ssgChannels);
    resetAll(m_melodyChannels);
    resetAll(m_rhythmChannels);
    resetAll(m_pcmChannels);
}

// Searches twice, so that an instrument already loaded wins over a lower voice number. If voices 0
// and 1 are free and 1 holds the instrument, the note gets voice 1 and nothing is appended.
template <class Pool, class Instrument>
int VoicePools::acquireWithInstrument(Pool& pool, int count, float time, float duration, const Instrument* settings,
                                      QList<StreamItem*>& items)
{
    // Also reached when the cast in assignChannel finds settings of another class; no voice is
    // taken then.
    if (!settings)
        return -1;
    count = std::min(count, int(pool.size()));
    // A free voice that already holds this instrument needs no register writes, unless nothing has been
    // written to it since the last reset.
    for (int index = 0; index < count; ++index) {
        // Compares by value, so two notes with separate but equal settings objects can share a
        // loaded voice.
        if (!(pool[index].settings() == *settings))
            continue;
        bool firstUse = false;
        if (pool[index].acquire(time, duration, firstUse)) {
            // After a reset a voice remembers default settings the chip was never sent. A default
            // instrument matches them, so the first use still has to send it.
            if (firstUse)
                items.append(createItem<StreamSettingsItem>(m_arena, time, index, settings, 100));
            return index;
        }
    }
    // A voice that is free here holds a different instrument, since an equal one would have been
    // taken above. The settings are therefore sent whatever firstUse says.
    for (int index = 0; index < count; ++index) {
        bool firstUse = false;
        if (pool[index].acquire(time, duration, firstUse)) {
            // Keeps its own copy for later comparisons; without it the next search would match
            // against the previous instrument.
            pool[index].settings() = *settings;
            items.append(createItem<StreamSettingsItem>(m_arena, time, index, settings, 100));
            return index;
        }
    }
    return -1;
}

// Takes the lowest free index, or returns -1 when all are busy. There is no instrument to compare
// and nothing is appended.
template <class Pool>
int VoicePools::acquireFirstFree(Pool& pool, float time, float duration)
{
    for (int index = 0; index < int(pool.size()); ++index) {
        bool firstUse = false;
        if (pool[index].acquire(time, duration, firstUse))
            return index;
    }
    return -1;
}

int VoicePools::acquireToneChannel(float time, float duration)
{
    return acquireFirstFree(m_toneChannels, time, duration);
}

int VoicePools::acquireNoiseChannel(float time, float duration, const NoiseChannelSettings* settings,
                                    QList<StreamItem*>& items)
{
    return acquireWithInstrument(m_noiseChannels, int(m_noiseChannels.size()), time, duration, settings, items);
}

int VoicePools::acquireFMChannel(float time, float duration, const FMChannelSettings* settings,
                                 QList<StreamItem*>& items)
{
    return acquireWithInstrument(m_fmChannels, int(m_fmChannels.size()), time, duration, settings, items);
}

int VoicePools::acquireSSGChannel(float time, float duration, const SSGChannelSettings* settings,
                                  QList<StreamItem*>& items)
{
    return acquireWithInstrument(m_ssgChannels, int(m_ssgChannels.size()), time, duration, settings, items);
}

int VoicePools::acquireMelodyChannel(float time, float duration, const MelodyChannelSettings* settings,
                                     QList<StreamItem*>& items)
{
    // The limit is m_melodyVoices and not the pool size: in rhythm mode a seventh overlapping note
    // gets -1 although voices 6 to 8 are free.
    return acquireWithInstrument(m_melodyChannels, m_melodyVoices, time, duration, settings, items);
}

int VoicePools::acquireRhythmChannel(float time, float duration, const RhythmChannelSettings* settings,
                                     QList<StreamItem*>& items)
{
    return acquireWithInstrument(m_rhythmChannels, int(m_rhythmChannels.size()), time, duration, settings, items);
}

int VoicePools::acquirePCMChannel(float time, float duration)
{
    return acquireFirstFree(m_pcmChannels, time, duration);
}

void VoicePools::assignChannel(StreamNoteItem* item, QList<StreamItem*>& items)
{
    const float time = item->time();
    const float duration = item->note().duration();
    const ChannelSettings* settings = item->channelSettings();
    int channel = -1;
    switch (item->type()) {
    case Channel::TONE:
        channel = acquireToneChannel(time, duration);
        break;
    case Channel::NOISE:
        // Yields null for missing settings or settings of another class, which the acquire call
        // answers with -1.
        channel = acquireNoiseChannel(time, duration, dynamic_cast<const NoiseChannelSettings*>(settings), items);
        break;
    case Channel::FM:
        channel = acquireFMChannel(time, duration, dynamic_cast<const FMChannelSettings*>(settings), items);
        break;
    case Channel::SSG:
        channel = acquireSSGChannel(time, duration, dynamic_cast<const SSGChannelSettings*>(settings), items);
        break;
    case Channel::MELODY:
        channel = acquireMelodyChannel(time, duration, dynamic_cast<const MelodyChannelSettings*>(settings), items);
        break;
    case Channel::RHYTHM:
        channel = acquireRhythmChannel(time, duration, dynamic_cast<const RhythmChannelSettings*>(settings), items);
        break;
    case Channel::PCM:
        channel = acquirePCMChannel(time, duration);
        break;
    default:
        // The item keeps the channel it had; -1 is stored just for the types handled above.
        return;
    }
    item->setChannel(channel);
}

void VoicePools::releaseChannel(Channel::Type type, int channel)
{
    auto releaseIn = [channel](auto& pool) {
        // The range check lets a caller pass on the -1 of a note that got no voice.
        if (channel >= 0 && channel < int(pool.size()))
            pool[channel].release();
    };
    switch (type) {
    case Channel::TONE:
        releaseIn(m_toneChannels);
        break;
    case Channel::NOISE:
        releaseIn(m_noiseChannels);
        break;
    case Channel::FM:
        releaseIn(m_fmChannels);
        break;
    case Channel::SSG:
        releaseIn(m_ssgChannels);
        break;
    case Channel::MELODY:
        releaseIn(m_melodyChannels);
        break;
    case Channel::RHYTHM:
        releaseIn(m_rhythmChannels);
        break;
    case Channel::PCM:
        releaseIn(m_pcmChannels);
        break;
    default:
        break;
    }
}

} // namespace vgm

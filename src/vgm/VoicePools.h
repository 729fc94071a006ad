#pragma once

#include "model/Channel.h"
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "vgm/ItemArena.h"
#include "vgm/StreamItem.h"

#include <QList>

#include <array>

class PCMChannelSettings;

namespace vgm {

// A hardware voice. Busy for the half-open interval [start, start + duration) when a note with a
// duration took it; held until release() when a note without one (a live note) took it.
class PhysicalChannel
{
public:
    virtual ~PhysicalChannel() = default;

    // Takes the channel for [time, time + duration) when it is free then. firstUse tells (on every
    // call, also a refused one) whether the channel had never been taken since the last reset, so
    // nothing of its instrument has reached the chip yet.
    bool acquire(float time, float duration, bool& firstUse);
    void release();
    virtual void reset();

    float start() const { return m_start; }
    float duration() const { return m_duration; }
    bool held() const { return m_held; }
    bool used() const { return m_used; }

private:
    float m_start = 0.0f;
    float m_duration = 0.0f;
    bool m_held = false;
    bool m_used = false;
};

// A voice that remembers the instrument last loaded into it, so an equal one needs no register writes.
template <class Settings>
class InstrumentChannel : public PhysicalChannel
{
public:
    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }
    void reset() override
    {
        PhysicalChannel::reset();
        m_settings = Settings();
    }

private:
    Settings m_settings;
};

class ToneChannel : public PhysicalChannel
{
};
class PCMChannel : public PhysicalChannel
{
};
using NoiseChannel = InstrumentChannel<NoiseChannelSettings>;
using FMChannel = InstrumentChannel<FMChannelSettings>;
using SSGChannel = InstrumentChannel<SSGChannelSettings>;
using MelodyChannel = InstrumentChannel<MelodyChannelSettings>;
using RhythmChannel = InstrumentChannel<RhythmChannelSettings>;

// The fixed pools of hardware voices, one per channel type, and the rule by which a note gets one: a free
// voice that already holds its instrument first, else the first free voice, which loads it.
class VoicePools
{
public:
    static constexpr int kFMChannels = 6;
    static constexpr int kToneChannels = 3;
    static constexpr int kNoiseChannels = 1;
    static constexpr int kSSGChannels = 3;
    static constexpr int kMelodyChannels = 9;
    static constexpr int kRhythmChannels = 5;
    static constexpr int kPCMChannels = 4;

    VoicePools() { reset(); }

    // Where the settings items the voices add are made: null for the heap.
    void setArena(ItemArena* arena) { m_arena = arena; }
    // In rhythm mode the YM2413's melody voices 7 to 9 make the drums: a project with rhythm channels plays
    // melody on the first six only (a note there would be silent, and would overwrite the drums' frequencies
    // and volumes).
    static constexpr int kMelodyChannelsWithRhythm = 6;
    void setRhythm(bool rhythm) { m_melodyVoices = rhythm ? kMelodyChannelsWithRhythm : kMelodyChannels; }

    // Every voice free and never used, every remembered instrument back to its default.
    void reset();

    // The item's voice for [time, time + duration), or -1; may append one settings item to items.
    void assignChannel(StreamNoteItem* item, QList<StreamItem*>& items);
    void releaseChannel(Channel::Type type, int channel);

    int acquireToneChannel(float time, float duration);
    int acquireNoiseChannel(float time, float duration, const NoiseChannelSettings* settings,
                            QList<StreamItem*>& items);
    int acquireFMChannel(float time, float duration, const FMChannelSettings* settings, QList<StreamItem*>& items);
    int acquireSSGChannel(float time, float duration, const SSGChannelSettings* settings, QList<StreamItem*>& items);
    int acquireMelodyChannel(float time, float duration, const MelodyChannelSettings* settings,
                             QList<StreamItem*>& items);
    int acquireRhythmChannel(float time, float duration, const RhythmChannelSettings* settings,
                             QList<StreamItem*>& items);
    int acquirePCMChannel(float time, float duration);

private:
    // Only the first count voices of the pool are offered.
    template <class Pool, class Settings>
    int acquireWithInstrument(Pool& pool, int count, float time, float duration, const Settings* settings,
                              QList<StreamItem*>& items);
    template <class Pool>
    static int acquireFirstFree(Pool& pool, float time, float duration);

    std::array<FMChannel, kFMChannels> m_fmChannels;
    std::array<ToneChannel, kToneChannels> m_toneChannels;
    std::array<NoiseChannel, kNoiseChannels> m_noiseChannels;
    std::array<SSGChannel, kSSGChannels> m_ssgChannels;
    std::array<MelodyChannel, kMelodyChannels> m_melodyChannels;
    std::array<RhythmChannel, kRhythmChannels> m_rhythmChannels;
    std::array<PCMChannel, kPCMChannels> m_pcmChannels;
    ItemArena* m_arena = nullptr;
    int m_melodyVoices = kMelodyChannels;
};

} // namespace vgm

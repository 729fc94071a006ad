#include "vgm/VGMStream.h"

#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/ROM.h"
#include "model/ToneChannelSettings.h"
#include "model/Track.h"
#include "vgm/ChipPitch.h"
#include "vgm/GD3.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

using Vellophone_Studio::PCMStrategy;

namespace {

// VGM commands.
constexpr char kSn76489 = char(0x50);
constexpr char kYm2413 = char(0x51);
constexpr char kYm2612Port0 = char(0x52);
constexpr char kYm2612Port1 = char(0x53);
constexpr char kAy8910 = char(0xA0);
constexpr char kWait = char(0x61);
constexpr char kWait735 = char(0x62);
constexpr char kWait882 = char(0x63);
constexpr char kEndOfData = char(0x66);
constexpr char kWaitShort = char(0x70); // + n - 1, n = 1..16
constexpr char kDacFromBankWait1 = char(0x81);
constexpr char kPcmTicks = char(0x96);
constexpr char kDacRun = char(0x97);
constexpr char kDacRunType = char(0xFE);
constexpr char kPcmLength = char(0xD0);   // + channel
constexpr char kPcmPosition = char(0xE0); // + channel
constexpr char kPcmShift = char(0xF0);    // + channel
constexpr uint32_t kPcmStop = 0xFFFFFFFFu;

constexpr int kYm2612KeyRegister = 0x28;
constexpr int kYm2612DacRegister = 0x2A;
constexpr int kYm2612LfoRegister = 0x22;
constexpr int kYm2413RhythmRegister = 0x0E;
constexpr uint8_t kYm2413RhythmMode = 0x20;
constexpr uint8_t kYm2413KeyOn = 0x10;

constexpr uint8_t kPcmSilence = 0x80;

constexpr int kMaxPlainWait = 65535;

void put(QByteArray& out, char command, int a)
{
    const char bytes[2] = {command, char(a & 0xFF)};
    out.append(bytes, 2);
}

void put(QByteArray& out, char command, int a, int b)
{
    const char bytes[3] = {command, char(a & 0xFF), char(b & 0xFF)};
    out.append(bytes, 3);
}

void putU16(QByteArray& out, uint32_t value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void putU32(QByteArray& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

int clampTo(int value, int low, int high)
{
    return std::max(low, std::min(high, value));
}

// Level formulas. v: channel volume, e: velocity, both percent. Results are kept inside their register
// fields: out-of-range volumes or velocities from a file must not reach a neighbouring field, and on the
// SN76489 not bit 7, which would turn the byte into a latch of another register.

// SN76489 attenuation, 0 loudest .. 15 silent.
int psgAttenuation(int v, int e)
{
    const int a = int(30.0f * float(100 - v) / 100.0f);
    const int scaled = int(float(a) + float(30 - a) * float(100 - e) / 100.0f);
    return clampTo(scaled >> 1, 0, 15);
}

// YM2612 total level of a carrier, 0 loudest .. 127.
int fmCarrierLevel(int tl, int v, int e)
{
    const int p = (v * e) / 100;
    const int level = tl + int(float((127 - tl) * (100 - p)) / 100.0f);
    return clampTo(level, 0, 127);
}

// AY level, 0 silent .. 15.
int ssgLevel(int v, int e)
{
    const float scaled = (30.0f * float(v) / 100.0f) * float(e) / 100.0f;
    return clampTo(int(scaled) >> 1, 0, 15);
}

// YM2413 volume, 0 loudest .. 15 silent.
int oplAttenuation(int v, int e)
{
    const int p = (v * e) / 100;
    return clampTo(int(float((100 - p) * 30) / 100.0f) >> 1, 0, 15);
}

// PCM mixer volume shift, 0 loudest .. 4.
int pcmShift(int v, int e)
{
    const int p = (v * e) / 100;
    return clampTo(int(float(100 - p) * 4.0f / 100.0f), 0, 4);
}

char fmPort(int channel)
{
    return channel < 3 ? kYm2612Port0 : kYm2612Port1;
}

// The key register's channel code: 0-2, then 4-6 for the second port's channels.
int fmKeyCode(int channel)
{
    return channel < 3 ? channel : channel + 1;
}

bool isCarrier(int algorithm, int op)
{
    const auto& carriers = VGMStream::slotsByAlg[algorithm & 7];
    return std::find(carriers.begin(), carriers.end(), op) != carriers.end();
}

// Register and nibble of each rhythm drum's volume (BassDrum .. HighHat); true for the high nibble.
struct DrumVolume {
    int reg;
    bool high;
};
constexpr DrumVolume kDrumVolumes[5] = {{0x36, false}, {0x37, false}, {0x38, true}, {0x38, false}, {0x37, true}};

} // namespace

const std::array<float, 12>& VGMStream::frequencies = ChipPitch::frequencies;
const std::array<int, 12>& VGMStream::ym2612_frequencies = ChipPitch::ym2612_frequencies;
const std::array<int, 12>& VGMStream::ym2413_frequencies = ChipPitch::ym2413_frequencies;
const std::array<std::vector<int>, 8> VGMStream::slotsByAlg = {
    std::vector<int>{3}, {3}, {3}, {3}, {1, 3}, {1, 2, 3}, {1, 2, 3}, {0, 1, 2, 3}};

// ---------------------------------------------------------------------------------------------------------
// Physical channels

bool VGMStream::PhysicalChannel::acquire(float time, float duration, bool& firstUse)
{
    firstUse = !m_used;
    if (m_held)
        return false;
    if (m_duration > 0.0f && time >= m_start && time < m_start + m_duration)
        return false;
    m_start = time;
    m_duration = duration;
    if (duration == 0.0f)
        m_held = true;
    m_used = true;
    return true;
}

void VGMStream::PhysicalChannel::release()
{
    m_held = false;
    m_start = 0.0f;
    m_duration = 0.0f;
}

void VGMStream::PhysicalChannel::reset()
{
    m_start = 0.0f;
    m_duration = 0.0f;
    m_held = false;
    m_used = false;
}

// ---------------------------------------------------------------------------------------------------------
// Items

VGMStream::StreamNoteItem::StreamNoteItem(float time, Channel::Type type, const Track* track, const Note& note,
                                          const ChannelSettings* channelSettings)
    : StreamItem(time, kType)
    , m_type(type)
    , m_track(track)
    , m_note(note)
    , m_channelSettings(channelSettings)
{
}

// ---------------------------------------------------------------------------------------------------------
// The object

VGMStream::VGMStream(Vellophone_Studio::Profile profile)
    : m_profile(profile)
{
    reset();
}

VGMStream::~VGMStream() = default;

void VGMStream::reset()
{
    for (auto& c : m_fmChannels)
        c.reset();
    for (auto& c : m_toneChannels)
        c.reset();
    for (auto& c : m_noiseChannels)
        c.reset();
    for (auto& c : m_ssgChannels)
        c.reset();
    for (auto& c : m_melodyChannels)
        c.reset();
    for (auto& c : m_rhythmChannels)
        c.reset();
    for (auto& c : m_pcmChannels)
        c.reset();
    m_ssgMixer = 0;
    m_ssgLevels.fill(0);
    m_oplInstrumentVolume.fill(0);
    m_oplRhythm = 0;
    m_oplBlock.fill(0);
    m_rom.reset();
    m_romPath.clear();
}

uint32_t VGMStream::beatsToSamples(float beats, int tempo)
{
    // A tempo below 1 (only a damaged file holds one) would divide by zero.
    const float bpm = float(std::max(tempo, 1));
    const float minutes = beats / bpm;
    const float seconds = minutes * 60.0f;
    const float samples = seconds * float(kSampleRate);
    if (!(samples > 0.0f))
        return 0;
    if (samples >= 4294967295.0f)
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(samples);
}

const ROM& VGMStream::rom(const Project& project)
{
    const QString path = project.pcmFile();
    if (!m_rom || m_romPath != path) {
        m_rom = std::make_unique<ROM>(path);
        m_romPath = path;
    }
    return *m_rom;
}

bool VGMStream::pcmSample(const ROM& rom, const PCMChannelSettings* settings, int key, uint32_t& offset,
                          uint16_t& size)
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

// ---------------------------------------------------------------------------------------------------------
// Voice allocation

template <class Pool, class Instrument>
int VGMStream::acquireWithInstrument(Pool& pool, float time, float duration, const Instrument* settings,
                                     QList<StreamItem*>& items)
{
    if (!settings)
        return -1;
    // A free voice that already holds this instrument needs no register writes, unless nothing has been
    // written to it since the last reset.
    for (int index = 0; index < int(pool.size()); ++index) {
        if (!(pool[index].settings() == *settings))
            continue;
        bool firstUse = false;
        if (pool[index].acquire(time, duration, firstUse)) {
            if (firstUse)
                items.append(new StreamSettingsItem(time, index, settings, 100));
            return index;
        }
    }
    for (int index = 0; index < int(pool.size()); ++index) {
        bool firstUse = false;
        if (pool[index].acquire(time, duration, firstUse)) {
            pool[index].settings() = *settings;
            items.append(new StreamSettingsItem(time, index, settings, 100));
            return index;
        }
    }
    return -1;
}

int VGMStream::acquireToneChannel(float time, float duration)
{
    for (int index = 0; index < kToneChannels; ++index) {
        bool firstUse = false;
        if (m_toneChannels[index].acquire(time, duration, firstUse))
            return index;
    }
    return -1;
}

int VGMStream::acquireNoiseChannel(float time, float duration, const NoiseChannelSettings* settings,
                                   QList<StreamItem*>& items)
{
    return acquireWithInstrument(m_noiseChannels, time, duration, settings, items);
}

int VGMStream::acquireFMChannel(float time, float duration, const FMChannelSettings* settings,
                                QList<StreamItem*>& items)
{
    return acquireWithInstrument(m_fmChannels, time, duration, settings, items);
}

int VGMStream::acquireSSGChannel(float time, float duration, const SSGChannelSettings* settings,
                                 QList<StreamItem*>& items)
{
    return acquireWithInstrument(m_ssgChannels, time, duration, settings, items);
}

int VGMStream::acquireMelodyChannel(float time, float duration, const MelodyChannelSettings* settings,
                                    QList<StreamItem*>& items)
{
    return acquireWithInstrument(m_melodyChannels, time, duration, settings, items);
}

int VGMStream::acquireRhythmChannel(float time, float duration, const RhythmChannelSettings* settings,
                                    QList<StreamItem*>& items)
{
    return acquireWithInstrument(m_rhythmChannels, time, duration, settings, items);
}

int VGMStream::acquirePCMChannel(const Project&, float time, float duration, const PCMChannelSettings*)
{
    for (int index = 0; index < kPCMChannels; ++index) {
        bool firstUse = false;
        if (m_pcmChannels[index].acquire(time, duration, firstUse))
            return index;
    }
    return -1;
}

void VGMStream::assignChannel(const Project& project, StreamNoteItem* item, QList<StreamItem*>& items)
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
        channel = acquirePCMChannel(project, time, duration, dynamic_cast<const PCMChannelSettings*>(settings));
        break;
    default:
        return;
    }
    item->setChannel(channel);
}

void VGMStream::releaseChannel(Channel::Type type, int channel)
{
    auto releaseIn = [channel](auto& pool) {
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

// ---------------------------------------------------------------------------------------------------------
// Frequency writes

void VGMStream::writeToneLatch(QByteArray& out, int channel, int period)
{
    // Latch byte: 1, channel, 0 (frequency), low 4 bits; then a data byte with the upper 6 bits.
    put(out, kSn76489, 0x80 | (channel << 5) | (period & 0x0F));
    put(out, kSn76489, (period >> 4) & 0x3F);
}

void VGMStream::writeSsgPeriod(QByteArray& out, int channel, int period)
{
    put(out, kAy8910, channel * 2, period & 0xFF);
    put(out, kAy8910, channel * 2 + 1, (period >> 8) & 0x0F);
}

void VGMStream::writeFMFrequency(QByteArray& out, int channel, int block, int fnumber)
{
    const int c = channel % 3;
    const int value = (block << 11) | fnumber;
    // The YM2612 latches the high byte: A4 must be written before A0.
    put(out, fmPort(channel), 0xA4 + c, value >> 8);
    put(out, fmPort(channel), 0xA0 + c, value & 0xFF);
}

void VGMStream::writeMelodyFrequency(QByteArray& out, int channel, int block, int fnumber)
{
    const int high = (block << 1) | (fnumber >> 8) | kYm2413KeyOn; // sustain off
    put(out, kYm2413, 0x10 + channel, fnumber & 0xFF);
    put(out, kYm2413, 0x20 + channel, high);
    m_oplBlock[channel] = uint8_t(high);
}

// ---------------------------------------------------------------------------------------------------------
// Notes

void VGMStream::encodeNoteItem(const Project& project, const StreamNoteItem* item, bool writeFrequency,
                               QByteArray& out, const StreamPitchItem* pitch)
{
    const int ch = item->channel();
    if (ch < 0)
        return;
    if (pitch) {
        StreamPitchItem bent(*pitch);
        bent.setChannel(ch);
        encodePitchItem(&bent, item->note(), out);
        encodeNoteItem(project, item, false, out, nullptr);
        return;
    }

    const Note& note = item->note();
    const ChannelSettings* settings = item->channelSettings();
    const int v = settings ? settings->volume() : 100;
    const int e = note.velocity();
    const int octaveOffset = settings ? settings->octaveOffset() : 0;
    const ChipPitch::Split pitchOf = ChipPitch::split(note.key(), octaveOffset);

    switch (item->type()) {
    case Channel::TONE: {
        if (ch >= kToneChannels)
            return;
        if (item->on() && writeFrequency)
            writeToneLatch(out, ch, ChipPitch::tonePeriod(ChipPitch::noteFrequency(pitchOf.semitone, pitchOf.octave)));
        const int attenuation = item->on() ? psgAttenuation(v, e) : 15;
        put(out, kSn76489, 0x80 | ((ch * 2 + 1) << 4) | attenuation);
        break;
    }
    case Channel::NOISE: {
        const int attenuation = item->on() ? psgAttenuation(v, e) : 15;
        put(out, kSn76489, 0xF0 | attenuation);
        break;
    }
    case Channel::FM: {
        const auto* fm = dynamic_cast<const FMChannelSettings*>(settings);
        if (!fm || ch >= kFMChannels)
            return;
        if (item->on()) {
            if (writeFrequency) {
                const auto fit = ChipPitch::fit(pitchOf.octave, ym2612_frequencies[pitchOf.semitone],
                                                ChipPitch::kMaxYm2612Fnumber);
                writeFMFrequency(out, ch, fit.block, fit.fnumber);
            }
            const int c = ch % 3;
            for (int op : slotsByAlg[fm->algorithm().algorithm() & 7]) {
                const int tl = fm->operators()[op].envelopeSettings().t1l();
                put(out, fmPort(ch), 0x40 + c + kOperatorSlot[op], fmCarrierLevel(tl, v, e));
            }
        }
        // Key register: all four operators on, or all off.
        put(out, kYm2612Port0, kYm2612KeyRegister, (item->on() ? 0xF0 : 0x00) | fmKeyCode(ch));
        break;
    }
    case Channel::SSG: {
        const auto* ssg = dynamic_cast<const SSGChannelSettings*>(settings);
        if (!ssg || ch >= kSSGChannels)
            return;
        if (item->on() && writeFrequency)
            writeSsgPeriod(out, ch, ChipPitch::ssgPeriod(ChipPitch::noteFrequency(pitchOf.semitone, pitchOf.octave)));
        const int level = item->on() ? (ssgLevel(v, e) | (ssg->envelope() ? 0x10 : 0)) : 0;
        put(out, kAy8910, 8 + ch, level);
        m_ssgLevels[ch] = uint8_t(level);
        break;
    }
    case Channel::MELODY: {
        if (ch >= kMelodyChannels)
            return;
        if (!item->on()) {
            // Key off keeps block and F-number, so the release sounds at the note's own pitch.
            const int high = m_oplBlock[ch] & ~kYm2413KeyOn;
            put(out, kYm2413, 0x20 + ch, high);
            m_oplBlock[ch] = uint8_t(high);
            break;
        }
        // The instrument nibble stays as the settings item loaded it.
        const uint8_t byte = uint8_t((m_oplInstrumentVolume[ch] & 0xF0) | oplAttenuation(v, e));
        put(out, kYm2413, 0x30 + ch, byte);
        m_oplInstrumentVolume[ch] = byte;
        if (writeFrequency) {
            const auto fit = ChipPitch::fit(pitchOf.octave, ym2413_frequencies[pitchOf.semitone],
                                            ChipPitch::kMaxYm2413Fnumber);
            writeMelodyFrequency(out, ch, fit.block, fit.fnumber);
        }
        break;
    }
    case Channel::RHYTHM: {
        const auto* rhythm = dynamic_cast<const RhythmChannelSettings*>(settings);
        if (!rhythm)
            return;
        const int instrument = int(rhythm->instrument());
        if (instrument < 0 || instrument > 4)
            return;
        const uint8_t bit = uint8_t(1 << (4 - instrument));
        if (!item->on()) {
            m_oplRhythm &= uint8_t(~bit);
            // Rhythm mode ends with the last drum.
            put(out, kYm2413, kYm2413RhythmRegister, m_oplRhythm ? (m_oplRhythm | kYm2413RhythmMode) : 0);
            break;
        }
        m_oplRhythm |= bit;
        const DrumVolume& drum = kDrumVolumes[instrument];
        uint8_t& shadow = m_oplInstrumentVolume[drum.reg - 0x30];
        const int attenuation = oplAttenuation(v, e);
        shadow = drum.high ? uint8_t((shadow & 0x0F) | (attenuation << 4)) : uint8_t((shadow & 0xF0) | attenuation);
        put(out, kYm2413, drum.reg, shadow);
        put(out, kYm2413, kYm2413RhythmRegister, m_oplRhythm | kYm2413RhythmMode);
        break;
    }
    case Channel::PCM: {
        // Only the device's own mixer plays notes by command; other strategies play PCM in the waits.
        if (m_profile.pcmStrategy() != PCMStrategy::Random || ch >= kPCMChannels)
            return;
        if (!item->on()) {
            out.append(char(kPcmPosition | ch));
            putU32(out, kPcmStop);
            break;
        }
        uint32_t offset = 0;
        uint16_t size = 0;
        if (!pcmSample(rom(project), dynamic_cast<const PCMChannelSettings*>(settings), note.key(), offset, size))
            return;
        put(out, char(kPcmShift | ch), pcmShift(v, e));
        out.append(char(kPcmLength | ch));
        putU16(out, size);
        out.append(char(kPcmPosition | ch));
        putU32(out, offset);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Instruments and song-wide changes

void VGMStream::encodeSettingsItem(const Project&, const StreamSettingsItem* item, QByteArray& out)
{
    const int ch = item->channel();
    const ChannelSettings* settings = item->channelSettings();
    if (!settings || ch < 0)
        return;
    const int v = settings->volume();
    const int e = item->velocity();
    // A voice reloaded where playback starts, with no note sounding there, must not start sounding.
    const bool silent = item->kind() == StreamSettingsItem::SilentReload;

    if (dynamic_cast<const ToneChannelSettings*>(settings)) {
        if (ch < kToneChannels)
            put(out, kSn76489, 0x80 | ((ch * 2 + 1) << 4) | (silent ? 15 : psgAttenuation(v, e)));
        return;
    }
    if (const auto* noise = dynamic_cast<const NoiseChannelSettings*>(settings)) {
        if (ch >= kNoiseChannels)
            return;
        // Noise control: feedback bit (white 1, periodic 0) and two rate bits.
        put(out, kSn76489, 0xE0 | ((int(noise->noiseType()) & 1) << 2) | (int(noise->shiftRate()) & 3));
        put(out, kSn76489, 0xF0 | (silent ? 15 : psgAttenuation(v, e)));
        return;
    }
    if (const auto* fm = dynamic_cast<const FMChannelSettings*>(settings)) {
        if (ch >= kFMChannels)
            return;
        const char port = fmPort(ch);
        const int c = ch % 3;
        const int algorithm = fm->algorithm().algorithm() & 7;
        for (int i = 0; i < 4; ++i) {
            const OPNOperatorSettings& op = fm->operators()[i];
            const OPNEnvelopeSettings& env = op.envelopeSettings();
            const int r = c + kOperatorSlot[i];
            put(out, port, 0x30 + r, ((op.dt() & 7) << 4) | (op.mul() & 15));
            if (!isCarrier(algorithm, i))
                put(out, port, 0x40 + r, env.t1l() & 127);
            put(out, port, 0x50 + r, ((op.rs() & 3) << 6) | (env.ar() & 31));
            put(out, port, 0x60 + r, (op.am() ? 0x80 : 0) | (env.d1r() & 31));
            put(out, port, 0x70 + r, env.d2r() & 31);
            put(out, port, 0x80 + r, ((env.t2l() & 15) << 4) | (env.rr() & 15));
        }
        for (int op : slotsByAlg[algorithm]) {
            const int tl = fm->operators()[op].envelopeSettings().t1l();
            put(out, port, 0x40 + c + kOperatorSlot[op], fmCarrierLevel(tl, v, e));
        }
        put(out, port, 0xB0 + c, ((fm->algorithm().feedback() & 7) << 3) | algorithm);
        // Both stereo outputs on, then the LFO sensitivities.
        put(out, port, 0xB4 + c, 0xC0 | ((fm->lfo().ams() & 3) << 4) | (fm->lfo().fms() & 7));
        return;
    }
    if (dynamic_cast<const PCMChannelSettings*>(settings)) {
        if (m_profile.pcmStrategy() == PCMStrategy::Random && ch < kPCMChannels)
            put(out, char(kPcmShift | ch), pcmShift(v, e));
        return;
    }
    if (const auto* ssg = dynamic_cast<const SSGChannelSettings*>(settings)) {
        if (ch >= kSSGChannels)
            return;
        // Register 7: a disable bit is 1 when that source is off; tone bit ch, noise bit 3 + ch.
        const int disabled = (ssg->noise() ? 0 : 0x08) | (ssg->tone() ? 0 : 0x01);
        const uint8_t mixer = uint8_t((m_ssgMixer & ~(0x09 << ch)) | (disabled << ch));
        put(out, kAy8910, 0x07, mixer);
        m_ssgMixer = mixer;
        // The envelope bit alone makes a voice sound, so a silent reload leaves the whole level at 0.
        const uint8_t level = silent ? 0 : uint8_t((m_ssgLevels[ch] & ~0x10) | (ssg->envelope() ? 0x10 : 0));
        put(out, kAy8910, 8 + ch, level);
        m_ssgLevels[ch] = level;
        return;
    }
    if (const auto* melody = dynamic_cast<const MelodyChannelSettings*>(settings)) {
        if (ch >= kMelodyChannels)
            return;
        const uint8_t byte = uint8_t((m_oplInstrumentVolume[ch] & 0x0F) | ((melody->patch() & 15) << 4));
        put(out, kYm2413, 0x30 + ch, byte);
        m_oplInstrumentVolume[ch] = byte;
        return;
    }
    // Rhythm: the drum is chosen by the note itself.
}

void VGMStream::encodeLFOItem(const StreamLFOItem* item, QByteArray& out)
{
    const int mode = item->mode();
    put(out, kYm2612Port0, kYm2612LfoRegister, mode <= 0 ? 0x00 : (((mode - 1) & 7) | 0x08));
}

void VGMStream::encodeNoiseFrequencyItem(const StreamNoiseFrequencyItem* item, QByteArray& out)
{
    put(out, kAy8910, 0x06, item->freq() & 0xFF);
}

void VGMStream::encodeEnvelopeFrequencyItem(const StreamEnvelopeFrequencyItem* item, QByteArray& out)
{
    put(out, kAy8910, 0x0B, item->freq() & 0xFF);
    put(out, kAy8910, 0x0C, (item->freq() >> 8) & 0xFF);
}

void VGMStream::encodeEnvelopeShapeItem(const StreamEnvelopeShapeItem* item, QByteArray& out)
{
    const SSGEnvelopeSettings& shape = item->settings();
    // Writing register 13 restarts the AY envelope.
    put(out, kAy8910, 0x0D,
        (shape.cont() ? 8 : 0) | (shape.att() ? 4 : 0) | (shape.alt() ? 2 : 0) | (shape.hold() ? 1 : 0));
}

void VGMStream::encodeUserToneItem(const StreamUserToneItem* item, QByteArray& out)
{
    const OPLSettings& tone = item->settings();
    const OPLOperatorSettings& m = tone.operators()[0];
    const OPLOperatorSettings& k = tone.operators()[1];
    auto flags = [](const OPLOperatorSettings& op) {
        return (op.am() ? 0x80 : 0) | (op.vib() ? 0x40 : 0) | ((op.envelopeSettings().type() & 1) << 5)
            | (op.ksr() ? 0x10 : 0) | (op.multi() & 15);
    };
    const int bytes[8] = {
        flags(m),
        flags(k),
        ((m.ksl() & 3) << 6) | (tone.tl() & 63),
        ((k.ksl() & 3) << 6) | (k.d() ? 0x10 : 0) | (m.d() ? 0x08 : 0) | (tone.fb() & 7),
        ((m.envelopeSettings().ar() & 15) << 4) | (m.envelopeSettings().dr() & 15),
        ((k.envelopeSettings().ar() & 15) << 4) | (k.envelopeSettings().dr() & 15),
        ((m.envelopeSettings().sl() & 15) << 4) | (m.envelopeSettings().rr() & 15),
        ((k.envelopeSettings().sl() & 15) << 4) | (k.envelopeSettings().rr() & 15),
    };
    for (int reg = 0; reg < 8; ++reg)
        put(out, kYm2413, reg, bytes[reg]);
}

// ---------------------------------------------------------------------------------------------------------
// Waits

void VGMStream::compactPcm() const
{
    if (m_pcmConsumed > 0) {
        m_pcmData.remove(0, std::min<qsizetype>(m_pcmConsumed, m_pcmData.size()));
        m_pcmConsumed = 0;
    }
}

uint8_t VGMStream::nextPcmByte()
{
    if (m_pcmConsumed >= m_pcmData.size())
        return kPcmSilence;
    return uint8_t(m_pcmData.at(m_pcmConsumed++));
}

void VGMStream::writeInlineSample(QByteArray& out)
{
    put(out, kYm2612Port0, kYm2612DacRegister, nextPcmByte());
    out.append(kWaitShort);
}

unsigned int VGMStream::encodeDelay(unsigned int samples, QByteArray& out, bool pcm)
{
    if (samples == 0)
        return 0;
    const bool inlinePcm = m_profile.pcmStrategy() == PCMStrategy::Inline;
    if (pcm && m_profile.isVellophone()) {
        if (!inlinePcm) {
            out.append(kPcmTicks);
            putU32(out, samples);
            return samples;
        }
        // One level every two samples; an odd last sample follows as a plain DAC write so the stream
        // lasts exactly as long as the gap.
        const uint32_t pairs = samples >> 1;
        if (pairs > 0) {
            out.append(kDacRun);
            out.append(kDacRunType);
            putU32(out, pairs);
            const qsizetype first = out.size();
            out.resize(first + qsizetype(pairs));
            char* levels = out.data() + first;
            for (uint32_t i = 0; i < pairs; ++i) {
                levels[i] = char(nextPcmByte());
                nextPcmByte(); // the second sample of the pair holds the level
            }
        }
        if (samples & 1)
            writeInlineSample(out);
        return samples;
    }

    if (pcm && !inlinePcm) {
        // One bank-to-DAC step per sample.
        const qsizetype first = out.size();
        out.resize(first + qsizetype(samples));
        std::memset(out.data() + first, kDacFromBankWait1, samples);
        return samples;
    }
    unsigned int remaining = samples;
    while (remaining > 0) {
        if (pcm) {
            if (inlinePcm)
                writeInlineSample(out);
            else
                out.append(kDacFromBankWait1);
            remaining -= 1;
        } else if (remaining == 735) {
            out.append(kWait735);
            remaining = 0;
        } else if (remaining == 882) {
            out.append(kWait882);
            remaining = 0;
        } else if (remaining <= 16) {
            out.append(char(kWaitShort + int(remaining) - 1));
            remaining = 0;
        } else {
            const unsigned int wait = std::min<unsigned int>(remaining, kMaxPlainWait);
            out.append(kWait);
            putU16(out, wait);
            remaining -= wait;
        }
    }
    return samples;
}

// ---------------------------------------------------------------------------------------------------------
// Pitch bends

void VGMStream::encodePitchItem(const StreamPitchItem* pitch, const Note& note, QByteArray& out)
{
    const int ch = pitch->channel();
    const Channel::Type type = pitch->type();
    if (ch < 0 || type == Channel::NOISE || type == Channel::RHYTHM || type == Channel::PCM)
        return;

    const int key = std::max(-ChipPitch::kKeyLimit, std::min(ChipPitch::kKeyLimit, note.key()));
    // A range from a damaged file is kept to what a key can move.
    const int range = std::max(-128, std::min(128, pitch->pitchRange()));
    const float p = pitch->pitch();
    // A pitch outside -1..1 (only a damaged file holds one) bends no further than the range.
    const float amount = std::min(std::fabs(p), 1.0f);
    const ChipPitch::Split from = ChipPitch::split(key, pitch->octaveOffset());
    const ChipPitch::Split to = ChipPitch::split(p >= 0.0f ? key + range : key - range, pitch->octaveOffset());
    const int step = to.octave - from.octave;

    switch (type) {
    case Channel::TONE:
    case Channel::SSG: {
        // PSG bends move linearly in hertz.
        const float base = ChipPitch::noteFrequency(from.semitone, from.octave);
        const float target = ChipPitch::noteFrequency(to.semitone, to.octave);
        const float f = (target - base) * amount + base;
        if (type == Channel::TONE) {
            if (ch < kToneChannels)
                writeToneLatch(out, ch, ChipPitch::tonePeriod(f));
        } else if (ch < kSSGChannels) {
            writeSsgPeriod(out, ch, ChipPitch::ssgPeriod(f));
        }
        break;
    }
    case Channel::FM:
    case Channel::MELODY: {
        // FM bends move linearly in F-number within the target's block. A target in another block starts
        // from the note's own F-number carried into that block, so the bend starts at the note's pitch.
        const bool fm = type == Channel::FM;
        const auto& table = fm ? ym2612_frequencies : ym2413_frequencies;
        const int maxFnumber = fm ? ChipPitch::kMaxYm2612Fnumber : ChipPitch::kMaxYm2413Fnumber;
        const int shift = std::min(std::abs(step), 30);
        const int64_t own = table[from.semitone];
        const int64_t start = step >= 0 ? (own >> shift) : (own << shift);
        const float bent = float(table[to.semitone] - start) * amount + float(start);
        // A start too large for the target block's field is written in a higher block (fit halves it).
        const auto fit = ChipPitch::fit(to.octave, int64_t(bent), maxFnumber);
        if (fm) {
            if (ch < kFMChannels)
                writeFMFrequency(out, ch, fit.block, fit.fnumber);
        } else if (ch < kMelodyChannels) {
            writeMelodyFrequency(out, ch, fit.block, fit.fnumber);
        }
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The encode loops

int VGMStream::encode(const Project& project, const QList<StreamItem*>& items, QByteArray& out, float loopTime,
                      int* loopOffsetOut, float currentTime, int* currentOffsetOut, bool rangeMode)
{
    const int tempo = project.tempo();
    float prevTime = rangeMode ? loopTime : 0.0f;
    m_samplesBeforeLoop = 0;
    // A damaged file's tempo of 1 makes a beat 2,646,000 samples: the count can pass the int range.
    int64_t total = 0;
    bool loopMarked = false;
    int loopOffset = 0;
    bool currentMarked = false;
    int currentOffset = 0;
    uint32_t pcmPos = 0;
    uint32_t pcmEnd = 0;
    bool sounding = false;
    // Per channel type: physical channel -> the note started there and not yet stopped.
    // Per channel type and physical channel: the note started there and not yet stopped.
    struct Sounding {
        bool on = false;
        Note note;
    };
    constexpr int kTypes = 7;
    constexpr int kMaxChannels = kMelodyChannels;
    Sounding soundingNotes[kTypes][kMaxChannels];
    auto soundingAt = [&](Channel::Type type, int channel) -> Sounding* {
        if (int(type) < 0 || int(type) >= kTypes || channel < 0 || channel >= kMaxChannels)
            return nullptr;
        return &soundingNotes[int(type)][channel];
    };
    std::map<const Track*, const StreamPitchItem*> pitchByTrack;
    const ROM& samples = rom(project);

    for (const StreamItem* item : items) {
        const float t = item->time();
        const uint32_t gap = beatsToSamples(t - prevTime, tempo);
        prevTime = t;
        if (gap > 0) {
            if (sounding) {
                const uint32_t left = pcmEnd - pcmPos;
                const uint32_t first = std::min(gap, left);
                total += encodeDelay(first, out, true);
                pcmPos += first;
                if (left < gap)
                    total += encodeDelay(gap - left, out, false);
                if (pcmPos == pcmEnd)
                    sounding = false;
            } else {
                total += encodeDelay(gap, out, false);
            }
        }
        if (!loopMarked && t >= loopTime) {
            loopOffset = out.size();
            m_samplesBeforeLoop = total;
            // The data bank player rewinds to where the PCM stood at the loop point on the first pass.
            if (m_profile.pcmStrategy() == PCMStrategy::Sequential) {
                out.append(kPcmPosition);
                putU32(out, pcmPos);
            }
            loopMarked = true;
        }
        if (!currentMarked && t >= currentTime) {
            currentOffset = out.size();
            currentMarked = true;
        }

        if (const auto* settings = itemAs<StreamSettingsItem>(item)) {
            encodeSettingsItem(project, settings, out);
        } else if (const auto* note = itemAs<StreamNoteItem>(item)) {
            if (Sounding* sounding = soundingAt(note->type(), note->channel()))
                *sounding = {note->on(), note->note()};
            const auto bend = pitchByTrack.find(note->track());
            encodeNoteItem(project, note, true, out, bend == pitchByTrack.end() ? nullptr : bend->second);
            if (note->type() == Channel::PCM && note->on() && note->channel() >= 0) {
                uint32_t offset = 0;
                uint16_t size = 0;
                const auto* pcm = dynamic_cast<const PCMChannelSettings*>(note->channelSettings());
                if (pcmSample(samples, pcm, note->note().key(), offset, size)) {
                    const uint32_t length = std::min<uint32_t>(size, beatsToSamples(note->note().duration(), tempo));
                    if (pcmEnd < pcmPos + length) {
                        sounding = true;
                        pcmEnd = pcmPos + length;
                    }
                }
            }
        } else if (const auto* lfo = itemAs<StreamLFOItem>(item)) {
            encodeLFOItem(lfo, out);
        } else if (const auto* noise = itemAs<StreamNoiseFrequencyItem>(item)) {
            encodeNoiseFrequencyItem(noise, out);
        } else if (const auto* envelope = itemAs<StreamEnvelopeFrequencyItem>(item)) {
            encodeEnvelopeFrequencyItem(envelope, out);
        } else if (const auto* shape = itemAs<StreamEnvelopeShapeItem>(item)) {
            encodeEnvelopeShapeItem(shape, out);
        } else if (const auto* userTone = itemAs<StreamUserToneItem>(item)) {
            encodeUserToneItem(userTone, out);
        } else if (const auto* pitch = itemAs<StreamPitchItem>(item)) {
            if (const Sounding* held = soundingAt(pitch->type(), pitch->channel()); held && held->on)
                encodePitchItem(pitch, held->note, out);
            pitchByTrack[pitch->track()] = pitch;
        }
    }
    out.append(kEndOfData);

    if (loopMarked && loopOffsetOut)
        *loopOffsetOut = loopOffset;
    if (currentMarked && currentOffsetOut)
        *currentOffsetOut = currentOffset;
    m_samplesWritten = total;
    return int(std::min<int64_t>(total, std::numeric_limits<int>::max()));
}

void VGMStream::encode(const Project& project, QList<StreamItem*>& items, QByteArray& out)
{
    std::map<const Track*, const StreamPitchItem*> pitchByTrack;
    for (const StreamItem* item : items) {
        if (const auto* settings = itemAs<StreamSettingsItem>(item)) {
            encodeSettingsItem(project, settings, out);
        } else if (const auto* note = itemAs<StreamNoteItem>(item)) {
            const auto bend = pitchByTrack.find(note->track());
            encodeNoteItem(project, note, true, out, bend == pitchByTrack.end() ? nullptr : bend->second);
        } else if (const auto* lfo = itemAs<StreamLFOItem>(item)) {
            encodeLFOItem(lfo, out);
        } else if (const auto* noise = itemAs<StreamNoiseFrequencyItem>(item)) {
            encodeNoiseFrequencyItem(noise, out);
        } else if (const auto* envelope = itemAs<StreamEnvelopeFrequencyItem>(item)) {
            encodeEnvelopeFrequencyItem(envelope, out);
        } else if (const auto* shape = itemAs<StreamEnvelopeShapeItem>(item)) {
            encodeEnvelopeShapeItem(shape, out);
        } else if (const auto* userTone = itemAs<StreamUserToneItem>(item)) {
            encodeUserToneItem(userTone, out);
        } else if (const auto* pitch = itemAs<StreamPitchItem>(item)) {
            // The device wrote it already when the wheel moved; later notes of the track bend with it.
            pitchByTrack[pitch->track()] = pitch;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Gathering items

namespace {

bool inRange(float start, float end)
{
    return start >= 0.0f && end >= 0.0f;
}

// Sort rank of items that share a time (lower first).
enum Rank {
    kSongWideRank,
    kReloadRank,
    kSettingsRank,
    kPitchRank,
    kNoteOffRank,
    kNoteOnRank,
    kEndRank,
};

int rankOf(const VGMStream::StreamItem* item, int& channel)
{
    channel = 0;
    if (const auto* note = VGMStream::itemAs<VGMStream::StreamNoteItem>(item)) {
        channel = note->channel();
        return note->on() ? kNoteOnRank : kNoteOffRank;
    }
    if (const auto* settings = VGMStream::itemAs<VGMStream::StreamSettingsItem>(item))
        return settings->kind() == VGMStream::StreamSettingsItem::Load ? kSettingsRank : kReloadRank;
    if (VGMStream::itemAs<VGMStream::StreamPitchItem>(item))
        return kPitchRank;
    if (VGMStream::itemAs<VGMStream::StreamEndItem>(item))
        return kEndRank;
    return kSongWideRank;
}

bool sortsBefore(const VGMStream::StreamItem* a, const VGMStream::StreamItem* b)
{
    if (a->time() != b->time())
        return a->time() < b->time();
    int channelA = 0, channelB = 0;
    const int rankA = rankOf(a, channelA);
    const int rankB = rankOf(b, channelB);
    if (rankA != rankB)
        return rankA < rankB;
    return (rankA == kNoteOnRank || rankA == kNoteOffRank) && channelA < channelB;
}

// The order of sortsBefore, with each item's key worked out once and list order as the last key.
struct SortKey {
    float time;
    int rank;
    int channel;
    int index;
    bool operator<(const SortKey& other) const
    {
        if (time != other.time)
            return time < other.time;
        if (rank != other.rank)
            return rank < other.rank;
        if (channel != other.channel)
            return channel < other.channel;
        return index < other.index;
    }
};

template <class T>
QList<T*> sortedByTime(const QList<T*>& list)
{
    QList<T*> copy = list;
    std::stable_sort(copy.begin(), copy.end(), [](const T* a, const T* b) { return a->time() < b->time(); });
    return copy;
}

// A track's settings changes that load something, in song time, ascending (list order at equal times).
using TimedSettings = std::pair<float, const ChannelSettings*>;
std::vector<TimedSettings> changesInSongTime(float placement, const Track* track)
{
    std::vector<const Track::SettingsChange*> sorted;
    for (const Track::SettingsChange* change : track->settingsChanges()) {
        // A time that is not a number cannot be ordered, and is never reached.
        if (change && change->settings() && !std::isnan(change->time()))
            sorted.push_back(change);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->time() < b->time(); });
    std::vector<TimedSettings> changes;
    changes.reserve(sorted.size());
    for (const Track::SettingsChange* change : sorted)
        changes.emplace_back(placement + change->time(), change->settings());
    return changes;
}

} // namespace

void VGMStream::processProject(const Project& project, QList<StreamItem*>& items, float start, float end)
{
    const bool range = inRange(start, end);
    const Playlist& playlist = project.playlist();
    for (const Playlist::Item* placed : sortedByTime(playlist.items())) {
        const Pattern* pattern = project.getPattern(placed->pattern());
        if (!pattern || !std::isfinite(placed->time()))
            continue;
        if (range && (placed->time() > end || start > placed->time() + float(project.getPatternBarLength(*pattern))))
            continue;
        processPattern(placed->time(), project, *pattern, items, range ? start : -1.0f, range ? end : -1.0f);
    }

    auto taken = [&](float time) { return std::isfinite(time) && (!range || (start <= time && time <= end)); };
    for (const auto* change : playlist.lfoChanges())
        if (taken(change->time()))
            items.append(new StreamLFOItem(change->time(), change->mode()));
    for (const auto* change : playlist.noiseFrequencyChanges())
        if (taken(change->time()))
            items.append(new StreamNoiseFrequencyItem(change->time(), change->frequency()));
    for (const auto* change : playlist.envelopeFrequencyChanges())
        if (taken(change->time()))
            items.append(new StreamEnvelopeFrequencyItem(change->time(), change->frequency()));
    for (const auto* change : playlist.envelopeShapeChanges())
        if (taken(change->time()))
            items.append(new StreamEnvelopeShapeItem(change->time(), change->shape()));
    for (const auto* change : playlist.userToneChanges())
        if (taken(change->time()))
            items.append(new StreamUserToneItem(change->time(), change->userTone()));
}

void VGMStream::processPattern(float placement, const Project& project, const Pattern& pattern,
                               QList<StreamItem*>& items, float start, float end)
{
    const QMap<int, Track*> tracks = pattern.tracks();
    for (auto entry = tracks.constBegin(); entry != tracks.constEnd(); ++entry) {
        // A track of a channel the project does not have (a damaged file) has nothing to play on.
        if (entry.key() < 0 || entry.key() >= project.channelCount())
            continue;
        const Channel& channel = project.getChannel(entry.key());
        if (channel.enabled())
            processTrack(placement, channel, entry.value(), items, start, end);
    }
}

void VGMStream::processTrack(float placement, const Channel& channel, const Track* track, QList<StreamItem*>& items,
                             float start, float end)
{
    if (!track)
        return;
    const bool range = inRange(start, end);
    const ChannelSettings* settings = channel.settings();
    for (const Track::Item* placed : sortedByTime(track->items())) {
        const float t = placement + placed->time();
        Note note = placed->note();
        // A note without length plays nothing, and a time that is not a number cannot be ordered.
        if (!(note.duration() > 0.0f) || !std::isfinite(t) || !std::isfinite(note.duration()))
            continue;
        if (range) {
            if (start > t || t >= end)
                continue;
            if (t + note.duration() > end)
                note.setDuration(end - t);
        }
        auto* item = new StreamNoteItem(t, channel.type(), track, note, settings);
        item->setPlacement(placement);
        items.append(item);
    }
    for (const Track::PitchChange* change : sortedByTime(track->pitchChanges())) {
        const float t = placement + change->time();
        if (!std::isfinite(t) || (range && (start > t || t >= end)))
            continue;
        auto* item = new StreamPitchItem(t, channel.type(), track, change->pitch(), settings->pitchRange(),
                                         settings->octaveOffset());
        item->setPlacement(placement);
        items.append(item);
    }
}

VGMStream::NotesByInstance VGMStream::indexNotes(const QList<StreamItem*>& items)
{
    NotesByInstance index;
    for (StreamItem* item : items) {
        if (auto* note = itemAs<StreamNoteItem>(item))
            index[{note->track(), note->placement()}].append(note);
    }
    return index;
}

void VGMStream::applySettingsChanges(const Project& project, QList<StreamItem*>& items)
{
    const NotesByInstance index = indexNotes(items);
    for (const Playlist::Item* placed : project.playlist().items()) {
        if (const Pattern* pattern = project.getPattern(placed->pattern()))
            applySettingsChanges(placed->time(), *pattern, index);
    }
}

void VGMStream::applySettingsChanges(float placement, const Pattern& pattern, QList<StreamItem*>& items)
{
    applySettingsChanges(placement, pattern, indexNotes(items));
}

void VGMStream::applySettingsChanges(float placement, const Pattern& pattern, const NotesByInstance& index)
{
    const QMap<int, Track*> tracks = pattern.tracks();
    for (const Track* track : tracks) {
        if (!track || track->settingsChanges().isEmpty())
            continue;
        // Only this instance's notes: another placement of the pattern measures from its own start.
        const auto found = index.find({track, placement});
        if (found == index.end())
            continue;
        // Song time of each change, ascending. A note takes the latest change at or before it; a binary
        // search per note keeps long tracks with many changes linear-logarithmic.
        const std::vector<TimedSettings> changes = changesInSongTime(placement, track);
        if (changes.empty())
            continue;
        for (StreamNoteItem* note : found->second) {
            const auto after = std::upper_bound(changes.begin(), changes.end(), note->time(),
                                                [](float time, const auto& change) { return time < change.first; });
            if (after != changes.begin())
                note->setChannelSettings(std::prev(after)->second);
        }
    }
}

void VGMStream::assignChannelsAndExpand(const Project& project, QList<StreamItem*>& items, int tempo)
{
    using Voice = std::pair<const Track*, float>;
    const ROM& samples = rom(project);
    std::map<Voice, QList<StreamNoteItem*>> sounding;
    std::map<Voice, StreamPitchItem*> pending;

    for (StreamItem* item : sortedByTime(items)) {
        if (auto* note = itemAs<StreamNoteItem>(item)) {
            assignChannel(project, note, items);
            auto* off = new StreamNoteItem(*note);
            const Voice voice{note->track(), note->placement()};
            sounding[voice].append(note);
            const auto waiting = pending.find(voice);
            if (waiting != pending.end()) {
                waiting->second->setChannel(note->channel());
                pending.erase(waiting);
            }
            float duration = note->note().duration();
            if (note->type() == Channel::PCM) {
                // A PCM note ends with its sample (at once when its key has none).
                uint32_t offset = 0;
                uint16_t size = 0;
                const auto* pcm = dynamic_cast<const PCMChannelSettings*>(note->channelSettings());
                const uint32_t length = pcmSample(samples, pcm, note->note().key(), offset, size) ? size : 0;
                if (length < beatsToSamples(duration, tempo))
                    duration = float(length) / float(kSampleRate) / 60.0f * float(std::max(tempo, 1));
            }
            off->setTime(note->time() + duration);
            off->setOn(false);
            items.append(off);
        } else if (auto* pitch = itemAs<StreamPitchItem>(item)) {
            const Voice voice{pitch->track(), pitch->placement()};
            QList<StreamNoteItem*>& notes = sounding[voice];
            notes.erase(std::remove_if(notes.begin(), notes.end(),
                                       [&](const StreamNoteItem* n) {
                                           return n->time() + n->note().duration() <= pitch->time();
                                       }),
                        notes.end());
            if (notes.isEmpty()) {
                pending[voice] = pitch;
                continue;
            }
            // Every voice the track's notes still sound on bends with it.
            pitch->setChannel(notes.first()->channel());
            for (int i = 1; i < notes.size(); ++i) {
                auto* copy = new StreamPitchItem(*pitch);
                copy->setChannel(notes[i]->channel());
                items.append(copy);
            }
        }
    }
}

void VGMStream::applySettingsChanges2(const Project& project, QList<StreamItem*>& items)
{
    const NotesByInstance index = indexNotes(items);
    std::vector<MidNoteLoad> loads;
    for (const Playlist::Item* placed : project.playlist().items()) {
        if (const Pattern* pattern = project.getPattern(placed->pattern()))
            applySettingsChanges2(placed->time(), *pattern, index, items, loads);
    }
    reloadAfterMidNoteChanges(items, loads);
}

void VGMStream::applySettingsChanges2(float placement, const Pattern& pattern, QList<StreamItem*>& items)
{
    std::vector<MidNoteLoad> loads;
    applySettingsChanges2(placement, pattern, indexNotes(items), items, loads);
    reloadAfterMidNoteChanges(items, loads);
}

void VGMStream::reloadAfterMidNoteChanges(QList<StreamItem*>& items, const std::vector<MidNoteLoad>& loads)
{
    if (loads.empty())
        return;
    // Voice allocation chose later notes' voices by the instrument it had loaded there, before these
    // changes were known: the next note on a changed voice loads its own instrument again.
    std::map<std::pair<int, int>, std::vector<const StreamNoteItem*>> notesByVoice;
    for (const StreamItem* item : items) {
        const auto* note = itemAs<StreamNoteItem>(item);
        if (note && note->on() && note->channel() >= 0)
            notesByVoice[{int(note->type()), note->channel()}].push_back(note);
    }
    for (auto& [voice, notes] : notesByVoice)
        std::stable_sort(notes.begin(), notes.end(),
                         [](const StreamNoteItem* a, const StreamNoteItem* b) { return a->time() < b->time(); });
    std::set<const StreamNoteItem*> reloaded;
    for (const MidNoteLoad& load : loads) {
        const auto voice = notesByVoice.find({int(load.type), load.channel});
        if (voice == notesByVoice.end())
            continue;
        const auto next = std::upper_bound(voice->second.begin(), voice->second.end(), load.time,
                                           [](float time, const StreamNoteItem* note) { return time < note->time(); });
        if (next == voice->second.end() || !reloaded.insert(*next).second)
            continue;
        items.append(new StreamSettingsItem((*next)->time(), load.channel, (*next)->channelSettings(), 100));
    }
}

void VGMStream::applySettingsChanges2(float placement, const Pattern& pattern, const NotesByInstance& index,
                                      QList<StreamItem*>& items, std::vector<MidNoteLoad>& loads)
{
    const QMap<int, Track*> tracks = pattern.tracks();
    for (const Track* track : tracks) {
        if (!track || track->settingsChanges().isEmpty())
            continue;
        const auto found = index.find({track, placement});
        if (found == index.end())
            continue;
        const QList<StreamNoteItem*>& notes = found->second;
        const std::vector<TimedSettings> changes = changesInSongTime(placement, track);
        if (changes.empty())
            continue;

        // Which changes fall strictly inside each note, by a binary search per note; the pairs come out in
        // list order of the notes, so the first note per voice gives the velocity.
        std::vector<std::pair<int, int>> inside; // change, note
        for (int order = 0; order < int(notes.size()); ++order) {
            const StreamNoteItem* note = notes[order];
            if (!note->on() || note->channel() < 0)
                continue;
            const float end = note->time() + note->note().duration();
            auto change = std::upper_bound(changes.begin(), changes.end(), note->time(),
                                           [](float time, const TimedSettings& c) { return time < c.first; });
            for (; change != changes.end() && change->first < end; ++change)
                inside.emplace_back(int(change - changes.begin()), order);
        }
        std::stable_sort(inside.begin(), inside.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto group = inside.begin(); group != inside.end();) {
            const int changeIndex = group->first;
            const TimedSettings& change = changes[size_t(changeIndex)];
            // An instrument change inside a sounding note is heard at once on the note's voice.
            std::map<int, int> velocityByChannel;
            for (; group != inside.end() && group->first == changeIndex; ++group)
                velocityByChannel.emplace(notes[group->second]->channel(), notes[group->second]->note().velocity());
            for (const auto& [channel, velocity] : velocityByChannel) {
                items.append(new StreamSettingsItem(change.first, channel, change.second, velocity));
                loads.push_back({notes.first()->type(), channel, change.first});
            }
        }
    }
}

void VGMStream::sortItems(QList<StreamItem*>& items)
{
    std::vector<SortKey> keys;
    keys.reserve(size_t(items.size()));
    for (int i = 0; i < int(items.size()); ++i) {
        int channel = 0;
        const int rank = rankOf(items[i], channel);
        const bool note = rank == kNoteOnRank || rank == kNoteOffRank;
        keys.push_back({items[i]->time(), rank, note ? channel : 0, i});
    }
    // The second sort of a compile mostly finds the list in order already.
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    std::sort(keys.begin(), keys.end());
    const QList<StreamItem*> unsorted = items;
    for (int i = 0; i < int(keys.size()); ++i)
        items[i] = unsorted[keys[size_t(i)].index];
}

void VGMStream::pad(QList<StreamItem*>& items, float time)
{
    items.append(new StreamEndItem(time));
}

// ---------------------------------------------------------------------------------------------------------
// What is in force where playback starts

void VGMStream::addSettingsAtCurrentOffset(QList<StreamItem*>& items, float currentOffset)
{
    // The settings class of each channel type's instruments, in Channel::Type order.
    static bool (*const isClassOf[])(const ChannelSettings*) = {
        [](const ChannelSettings* s) { return dynamic_cast<const ToneChannelSettings*>(s) != nullptr; },
        [](const ChannelSettings* s) { return dynamic_cast<const NoiseChannelSettings*>(s) != nullptr; },
        [](const ChannelSettings* s) { return dynamic_cast<const FMChannelSettings*>(s) != nullptr; },
        [](const ChannelSettings* s) { return dynamic_cast<const SSGChannelSettings*>(s) != nullptr; },
        [](const ChannelSettings* s) { return dynamic_cast<const MelodyChannelSettings*>(s) != nullptr; },
        [](const ChannelSettings* s) { return dynamic_cast<const RhythmChannelSettings*>(s) != nullptr; },
        [](const ChannelSettings* s) { return dynamic_cast<const PCMChannelSettings*>(s) != nullptr; },
    };
    constexpr int kTypes = 7;
    constexpr int kMaxChannels = kMelodyChannels;
    const int channels[kTypes] = {kToneChannels,   kNoiseChannels,  kFMChannels, kSSGChannels,
                                  kMelodyChannels, kRhythmChannels, kPCMChannels};
    const float t = currentOffset;

    // One pass from the end: per voice, the last note-on sounding at T (both ends excluded) and the last
    // instrument loaded before T.
    const StreamNoteItem* sounding[kTypes][kMaxChannels] = {};
    const StreamSettingsItem* loaded[kTypes][kMaxChannels] = {};
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (const auto* note = itemAs<StreamNoteItem>(*it)) {
            const int type = int(note->type());
            const int channel = note->channel();
            if (type >= 0 && type < kTypes && channel >= 0 && channel < channels[type] && !sounding[type][channel]
                && note->on() && note->time() < t && note->time() + note->note().duration() > t)
                sounding[type][channel] = note;
        } else if (const auto* settings = itemAs<StreamSettingsItem>(*it)) {
            const int channel = settings->channel();
            if (settings->time() >= t || channel < 0)
                continue;
            for (int type = 0; type < kTypes; ++type) {
                if (channel < channels[type] && !loaded[type][channel] && isClassOf[type](settings->channelSettings()))
                    loaded[type][channel] = settings;
            }
        }
    }

    QList<StreamItem*> reloads;
    for (int type = 0; type < kTypes; ++type) {
        for (int channel = 0; channel < channels[type]; ++channel) {
            if (const StreamNoteItem* note = sounding[type][channel]) {
                // The note's own velocity, on the tone channel too: its reload writes the attenuation, which
                // the player hears, since it plays the stream from its start up to here.
                reloads.append(new StreamSettingsItem(t, channel, note->channelSettings(), note->note().velocity(),
                                                      StreamSettingsItem::Reload));
            } else if (const StreamSettingsItem* settings = loaded[type][channel]) {
                reloads.append(new StreamSettingsItem(t, channel, settings->channelSettings(), 100,
                                                      StreamSettingsItem::SilentReload));
            }
        }
    }
    for (StreamItem* reload : reloads) {
        const auto after = std::find_if(items.begin(), items.end(),
                                        [&](const StreamItem* item) { return sortsBefore(reload, item); });
        items.insert(after, reload);
    }
}

void VGMStream::addSongWideItems(const Project& project, QList<StreamItem*>& items, float time, bool fromPlaylist)
{
    const Playlist& playlist = project.playlist();
    // The value of the latest change at or before the time, else the project's own.
    auto inForce = [&](const auto& changes, auto base, auto value) {
        auto result = base;
        if (!fromPlaylist)
            return result;
        for (const auto* change : sortedByTime(changes)) {
            if (change->time() <= time)
                result = value(change);
        }
        return result;
    };
    QList<StreamItem*> front;
    if (project.usesOPN())
        front.append(new StreamLFOItem(time, inForce(playlist.lfoChanges(), project.lfoMode(),
                                                     [](const Playlist::LFOChange* c) { return c->mode(); })));
    if (project.usesSSG()) {
        front.append(new StreamNoiseFrequencyItem(
            time, inForce(playlist.noiseFrequencyChanges(), project.ssgNoiseFrequency(),
                          [](const Playlist::NoiseFrequencyChange* c) { return c->frequency(); })));
        front.append(new StreamEnvelopeFrequencyItem(
            time, inForce(playlist.envelopeFrequencyChanges(), project.ssgEnvelopeFrequency(),
                          [](const Playlist::EnvelopeFrequencyChange* c) { return c->frequency(); })));
        front.append(new StreamEnvelopeShapeItem(
            time, inForce(playlist.envelopeShapeChanges(), project.ssgEnvelopeShape(),
                          [](const Playlist::EnvelopeShapeChange* c) { return c->shape(); })));
    }
    if (project.usesOPL())
        front.append(new StreamUserToneItem(time, inForce(playlist.userToneChanges(), project.userTone(),
                                                          [](const Playlist::UserToneChange* c) {
                                                              return c->userTone();
                                                          })));
    items = front + items;
}

// ---------------------------------------------------------------------------------------------------------
// PCM data

namespace {

// Largest ROM file read into a stream: 65,535 samples of at most 65,535 bytes each, and the header.
constexpr qint64 kMaxRomFileBytes = qint64(65535) * 65535 + 2 + qint64(65535) * 260;

QByteArray readRomFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxRomFileBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Signed sums of sample values about 0 to unsigned 8-bit bytes about 128, clamped. A loop of its own, so the
// compiler can run it on whole vectors.
void toUnsignedBytes(const int* sums, uint32_t count, char* out)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = char(std::clamp(sums[i] + 128, 0, 255));
}

} // namespace

QByteArray VGMStream::encodeStandardPCM(const Project& project, QList<StreamItem*>& items, float, float)
{
    const QByteArray file = readRomFile(project.pcmFile());
    const ROM& samples = rom(project);
    const int tempo = project.tempo();

    struct Voice {
        bool active;
        qint64 position; // next byte in the file
        uint32_t left;   // bytes of the sample still to play
        int shift;
    };
    std::array<Voice, kPCMChannels> voices{}; // mixed in ascending channel order
    const char* bytes = file.constData();
    const qint64 fileSize = file.size();
    QByteArray mix;
    float previous = 0.0f;
    uint32_t pos = 0;
    uint32_t end = 0;
    bool playing = false;

    // The stream can hold no more PCM than it has samples.
    if (!items.isEmpty())
        mix.reserve(qsizetype(std::min<uint32_t>(beatsToSamples(items.last()->time(), tempo), 1u << 28)));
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
        const uint32_t gap = beatsToSamples(item->time() - previous, tempo);
        previous = item->time();
        if (gap > 0 && playing) {
            const uint32_t count = std::min(gap, end - pos);
            mixBytes(count);
            pos += count;
            if (pos == end)
                playing = false;
        }
        const auto* note = itemAs<StreamNoteItem>(item);
        // A note that got no voice is not heard, here as in the encoder.
        if (!note || note->type() != Channel::PCM || note->channel() < 0)
            continue;
        if (note->channel() >= kPCMChannels)
            continue;
        if (!note->on()) {
            voices[note->channel()].active = false;
            continue;
        }
        uint32_t offset = 0;
        uint16_t size = 0;
        const auto* pcm = dynamic_cast<const PCMChannelSettings*>(note->channelSettings());
        if (!pcmSample(samples, pcm, note->note().key(), offset, size))
            continue;
        const int volume = pcm ? pcm->volume() : 100;
        const int level = int(float(note->note().velocity()) * float(volume) / 100.0f);
        const int shift = clampTo(int(float(100 - level) * 4.0f / 100.0f), 0, 4);
        voices[note->channel()] = Voice{size > 0, qint64(offset), size, shift};
        const uint32_t length = std::min<uint32_t>(size, beatsToSamples(note->note().duration(), tempo));
        if (end < pos + length) {
            end = pos + length;
            playing = true;
        }
    }
    return mix;
}

// ---------------------------------------------------------------------------------------------------------
// Whole files

namespace {

constexpr int kHeaderSize = 0x80;
constexpr uint32_t kVersion150 = 0x150;
// Players that follow the public format only hear the AY from version 1.51 on.
constexpr uint32_t kVersion151 = 0x151;
constexpr uint16_t kSn76489Feedback = 0x0003;
constexpr uint8_t kSn76489ShiftWidth = 15;
// The Mega Drive's own PSG.
constexpr uint16_t kGenesisPsgFeedback = 0x0009;
constexpr uint8_t kGenesisPsgShiftWidth = 16;

const char kRhythmSetup[] = "\x51\x16\x20\x51\x17\x50\x51\x18\xC0\x51\x26\x05\x51\x27\x05\x51\x28\x01";
constexpr int kRhythmSetupSize = 18;
const char kDacOn[] = "\x52\x2B\x80";


void setU32(QByteArray& header, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        header[offset + i] = char((value >> (8 * i)) & 0xFF);
}

} // namespace

QByteArray VGMStream::generateHeader(const Project& project, const QByteArray& body, int totalSamples, int loopOffset,
                                     int gd3Length, bool range)
{
    int loopSamples = 0;
    if (project.playMode() == Project::PATTERN || range)
        loopSamples = totalSamples;
    else if (project.playlist().doesLoop())
        loopSamples = totalSamples - project.playlist().loopOffsetSamples();
    return generateHeader(project, body, totalSamples, loopOffset, gd3Length, range,
                          Vellophone_Studio::VellophoneApexPreset, loopSamples);
}

QByteArray VGMStream::generateHeader(const Project& project, const QByteArray& body, int totalSamples, int loopOffset,
                                     int gd3Length, bool, const Vellophone_Studio::Profile& profile, int loopSamples)
{
    return buildHeader(project, body.size(), totalSamples, loopOffset, gd3Length, profile, loopSamples);
}

QByteArray VGMStream::buildHeader(const Project& project, qsizetype bodySize, int64_t totalSamples, int loopOffset,
                                  int gd3Length, const Vellophone_Studio::Profile& profile, int64_t loopSamples)
{
    QByteArray header(kHeaderSize, '\0');
    header.replace(0, 4, "Vgm ");
    setU32(header, 0x04, uint32_t(bodySize + gd3Length + kHeaderSize - 4));
    setU32(header, 0x08, project.usesSSG() ? kVersion151 : kVersion150);
    setU32(header, 0x0C, uint32_t(ChipPitch::kPsgClockHz));
    setU32(header, 0x10, project.usesOPL() ? uint32_t(ChipPitch::kYm2413ClockHz) : 0);
    setU32(header, 0x14, gd3Length > 0 ? uint32_t(bodySize + kHeaderSize - 0x14) : 0);
    // -1: an endless live stream.
    setU32(header, 0x18, totalSamples < 0 ? 0xFFFFFFFFu : uint32_t(std::min<int64_t>(totalSamples, 0xFFFFFFFF)));
    setU32(header, 0x1C, loopOffset > 0 ? uint32_t(loopOffset - 0x1C) : 0);
    setU32(header, 0x20, loopOffset > 0 ? uint32_t(std::clamp<int64_t>(loopSamples, 0, 0xFFFFFFFF)) : 0);
    const bool genesis = profile == Vellophone_Studio::GenesisPreset;
    const uint16_t feedback = genesis ? kGenesisPsgFeedback : kSn76489Feedback;
    header[0x28] = char(feedback & 0xFF);
    header[0x29] = char(feedback >> 8);
    header[0x2A] = char(genesis ? kGenesisPsgShiftWidth : kSn76489ShiftWidth);
    // One file drives one FM chip: a project with YM2413 voices has no YM2612.
    setU32(header, 0x2C, project.usesOPL() ? 0 : uint32_t(ChipPitch::kYm2612ClockHz));
    setU32(header, 0x34, kHeaderSize - 0x34);
    setU32(header, 0x74, uint32_t(ChipPitch::kAyClockHz));
    return header;
}

QByteArray VGMStream::assemble(Project& project, QByteArray commands, int64_t total, bool gd3, bool loops,
                               int loopOffset, int64_t loopSamples, int currentOffset, int* loopOffsetOut,
                               int* currentOffsetOut)
{
    // Data block, seek and rhythm set-up stand before the commands; the DAC switch goes in at the current
    // offset. The file is built in one piece: the PCM data can be megabytes.
    const bool pcm = project.hasPCM();
    const PCMStrategy strategy = m_profile.pcmStrategy();
    const bool dacOn = pcm && !m_profile.discretePCM();
    const bool block = pcm && strategy != PCMStrategy::Inline;
    const bool seek = pcm && strategy == PCMStrategy::Sequential;
    const QByteArray& data = pcmData();
    const qsizetype prefixSize = (block ? 7 + data.size() : 0) + (seek ? 5 : 0)
        + (project.usesRhythm() ? kRhythmSetupSize : 0);
    const qsizetype bodySize = prefixSize + commands.size() + (dacOn ? 3 : 0);
    if (dacOn && loopOffset > currentOffset)
        loopOffset += 3;
    loopOffset += int(prefixSize) + kHeaderSize;
    currentOffset += int(prefixSize) + kHeaderSize;
    const QByteArray tag = gd3 ? GD3::generateGd3(project) : QByteArray();
    // A stream that lasts no time must not loop: a player would spin on it.
    const bool looping = loops && total > 0;

    QByteArray file;
    file.reserve(kHeaderSize + bodySize + tag.size());
    file.append(buildHeader(project, bodySize, total, looping ? loopOffset : 0, int(tag.size()), m_profile,
                            looping ? loopSamples : 0));
    if (block) {
        int type = 0;
        if (m_profile.isVellophone())
            type = (m_profile.discretePCM() ? 0 : 2) + (m_profile.usePCMSRAM() ? 0 : 1);
        file.append(char(0x67));
        file.append(char(0x66));
        file.append(char(type));
        putU32(file, uint32_t(data.size()));
        file.append(data);
    }
    if (seek) {
        file.append(kPcmPosition);
        putU32(file, 0);
    }
    if (project.usesRhythm())
        file.append(kRhythmSetup, kRhythmSetupSize);
    const qsizetype split = currentOffset - kHeaderSize - prefixSize;
    if (dacOn) {
        // The YM2612 DAC replaces FM channel 6 from the point playback starts.
        file.append(commands.constData(), split);
        file.append(kDacOn, 3);
        file.append(commands.constData() + split, commands.size() - split);
    } else {
        file.append(commands);
    }
    file.append(tag);
    if (loopOffsetOut)
        *loopOffsetOut = loopOffset;
    if (currentOffsetOut)
        *currentOffsetOut = currentOffset;
    return file;
}

QByteArray VGMStream::compile(Project& project, bool gd3, int* loopOffsetOut, float start, float end,
                              float currentOffset, int* currentOffsetOut)
{
    const bool range = inRange(start, end);
    const int tempo = project.tempo();
    QList<StreamItem*> items;
    processProject(project, items, range ? start : -1.0f, range ? end : -1.0f);
    applySettingsChanges(project, items);
    assignChannelsAndExpand(project, items, tempo);
    applySettingsChanges2(project, items);
    sortItems(items);
    addSettingsAtCurrentOffset(items, currentOffset);
    pad(items, range ? end : project.getLength());
    addSongWideItems(project, items, currentOffset, true);
    sortItems(items);
    // The mix follows the final list, so its gaps are the encoder's gaps.
    if (project.hasPCM())
        pcmData() = m_profile.pcmStrategy() == PCMStrategy::Random ? readRomFile(project.pcmFile())
                                                                     : encodeStandardPCM(project, items, start, end);

    const bool songLoops = !range && project.playlist().doesLoop();
    const float loopTime = range ? start : (songLoops ? project.playlist().loopOffset() : 0.0f);
    int loopOffset = 0;
    int current = 0;
    QByteArray commands;
    // PCM steps take a byte per sample on plain targets; other commands a few bytes per item.
    commands.reserve(m_pcmData.size() + items.size() * 8);
    encode(project, items, commands, loopTime, songLoops ? &loopOffset : nullptr, currentOffset, &current, range);
    const int64_t total = m_samplesWritten;
    qDeleteAll(items);
    // A looping song loops from its loop mark; a range from its first byte.
    const int64_t loopSamples = songLoops ? total - m_samplesBeforeLoop : total;
    return assemble(project, commands, total, gd3, songLoops || range, loopOffset, loopSamples, current,
                    loopOffsetOut, currentOffsetOut);
}

QByteArray VGMStream::compile(Project& project, const Pattern& pattern, bool gd3, int* loopOffsetOut, float start,
                              float end, float currentOffset, int* currentOffsetOut)
{
    const bool range = inRange(start, end);
    const int tempo = project.tempo();
    const float origin = range ? start : 0.0f;
    QList<StreamItem*> items;
    processPattern(0.0f, project, pattern, items, range ? start : -1.0f, range ? end : -1.0f);
    applySettingsChanges(0.0f, pattern, items);
    assignChannelsAndExpand(project, items, tempo);
    applySettingsChanges2(0.0f, pattern, items);
    sortItems(items);
    addSettingsAtCurrentOffset(items, currentOffset);
    pad(items, range ? end : float(project.getPatternBarLength(pattern)));
    addSongWideItems(project, items, origin, false);
    sortItems(items);
    if (project.hasPCM())
        pcmData() = m_profile.pcmStrategy() == PCMStrategy::Random ? readRomFile(project.pcmFile())
                                                                     : encodeStandardPCM(project, items, start, end);

    int current = 0;
    QByteArray commands;
    encode(project, items, commands, origin, nullptr, currentOffset, &current, true);
    const int64_t total = m_samplesWritten;
    qDeleteAll(items);
    return assemble(project, commands, total, gd3, true, 0, total, current, loopOffsetOut, currentOffsetOut);
}

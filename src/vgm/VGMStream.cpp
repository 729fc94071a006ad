/*
 * Turns song items (notes, instrument changes, pitch bends, chip-wide settings) into VGM command
 * bytes for the SN76489, YM2612, AY8910 and YM2413 and for PCM. Voices must be given out first,
 * since a note, settings or pitch item with a negative channel writes nothing. One encode loop
 * walks the items in time order, fills the gaps with waits and notes the loop and start offsets;
 * the other writes the commands at once, without waits. Inline waits draw PCM levels from a buffer
 * that is refilled from a source as it runs dry. The voice table and two chip encoders carry state
 * from call to call until a reset.
 */
#include "vgm/VGMStream.h"

#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "model/ROM.h"
#include "model/Timing.h"
#include "model/ToneChannelSettings.h"
#include "vgm/ChipPitch.h"
#include "vgm/PCMEncoder.h"
#include "vgm/PCMMix.h"
#include "vgm/SN76489Encoder.h"
#include "vgm/VGMFile.h"
#include "vgm/VGMWriter.h"


#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

using Vellophone_Studio::PCMStrategy;

// These four are references to the tables of the pitch and YM2612 code, so there is no second copy
// here that could drift from the first.
const std::array<float, 12>& VGMStream::frequencies = ChipPitch::frequencies;
const std::array<int, 12>& VGMStream::ym2612_frequencies = ChipPitch::ym2612_frequencies;
const std::array<int, 12>& VGMStream::ym2413_frequencies = ChipPitch::ym2413_frequencies;
const std::array<std::vector<int>, 8>& VGMStream::slotsByAlg = YM2612Encoder::carriers;

namespace {

// How many items ahead the timed encode loop asks the processor to fetch. It changes speed, not
// output; the last eight items have nothing that far ahead and skip the request.
constexpr qsizetype kPrefetchAhead = 8;

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The object

VGMStream::VGMStream(Vellophone_Studio::Profile profile)
    : m_profile(profile)
{
    reset();
}

VGMStream::~VGMStream() = default;

// Forgets the voices, the state of the AY8910 and YM2413 encoders, the PCM source and the loaded
// ROM file, so the next use of the ROM reads it from disk again. PCM bytes already in the buffer
// and the sample counts keep their values.
void VGMStream::reset()
{
    m_voices.reset();
    m_ay8910.reset();
    m_ym2413.reset();
    m_pcmSource.reset();
    m_romFile.reset();
}

// Loads the ROM file on first use and again when the project names another path. A file that
// changes on disk under the same path is not noticed until a reset. The returned reference ends
// with the next load or reset, so don't hold it across either.
const ROM::File& VGMStream::romFile(const Project& project)
{
    const QString path = project.pcmFile();
    if (!m_romFile || m_romFile->path != path)
        m_romFile = std::make_unique<ROM::File>(ROM::load(path));
    return *m_romFile;
}

// ---------------------------------------------------------------------------------------------------------
// Status texts

QString VGMStream::voiceStatus() const
{
    // An empty text means there is nothing to report.
    if (m_notesWithoutVoice <= 0)
        return QString();
    return QCoreApplication::translate("VGMStream", "%1 notes had no free voice.").arg(m_notesWithoutVoice);
}

bool VGMStream::silencesFM(const Project& project)
{
    // The header names the YM2413 or the YM2612, never both.
    return project.usesOPL() && project.usesOPN();
}

QString VGMStream::fmSilenceText()
{
    return QCoreApplication::translate("VGMStream", "FM channels are silent while the project has OPLL channels.");
}

// Gives an empty text unless the project uses both FM chips.
QString VGMStream::chipStatus(const Project& project)
{
    return silencesFM(project) ? fmSilenceText() : QString();
}

// ---------------------------------------------------------------------------------------------------------
// Voices

void VGMStream::assignChannel(const Project& project, StreamNoteItem* item, QList<StreamItem*>& items)
{
    // The rhythm setting goes in before the voice is chosen, so the choice follows the project as
    // it is now. The acquire calls below don't pass it on and work with the value handed over
    // last.
    m_voices.setRhythm(project.usesRhythm());
    m_voices.assignChannel(item, items);
}

void VGMStream::releaseChannel(Channel::Type type, int channel)
{
    m_voices.releaseChannel(type, channel);
}

int VGMStream::acquireToneChannel(float time, float duration)
{
    return m_voices.acquireToneChannel(time, duration);
}

int VGMStream::acquireNoiseChannel(float time, float duration, const NoiseChannelSettings* settings,
                                   QList<StreamItem*>& items)
{
    return m_voices.acquireNoiseChannel(time, duration, settings, items);
}

int VGMStream::acquireFMChannel(float time, float duration, const FMChannelSettings* settings,
                                QList<StreamItem*>& items)
{
    return m_voices.acquireFMChannel(time, duration, settings, items);
}

int VGMStream::acquireSSGChannel(float time, float duration, const SSGChannelSettings* settings,
                                 QList<StreamItem*>& items)
{
    return m_voices.acquireSSGChannel(time, duration, settings, items);
}

int VGMStream::acquireMelodyChannel(float time, float duration, const MelodyChannelSettings* settings,
                                    QList<StreamItem*>& items)
{
    return m_voices.acquireMelodyChannel(time, duration, settings, items);
}

int VGMStream::acquireRhythmChannel(float time, float duration, const RhythmChannelSettings* settings,
                                    QList<StreamItem*>& items)
{
    return m_voices.acquireRhythmChannel(time, duration, settings, items);
}

// The project and the settings play no part: a PCM voice is chosen by time and duration alone.
int VGMStream::acquirePCMChannel(const Project&, float time, float duration, const PCMChannelSettings*)
{
    return m_voices.acquirePCMChannel(time, duration);
}

// ---------------------------------------------------------------------------------------------------------
// Notes

void VGMStream::encodeNoteItem(const Project& project, const StreamNoteItem* item, bool writeFrequency,
                               QByteArray& out, const StreamPitchItem* pitch)
{
    const int ch = item->channel();
    // A negative channel marks a note that got no voice.
    if (ch < 0)
        return;
    // A bent note is written in two steps: the bend sets the frequency, then this method calls
    // itself with no pitch item and without the frequency, so it goes one level deep and the plain
    // pitch can't overwrite the bent one. Note-offs take this path too. For noise, rhythm and PCM
    // the first step writes nothing.
    if (pitch) {
        // The pitch item belongs to the track and may carry another channel than this note, so a
        // copy is moved to the note's voice and the original stays as it was.
        StreamPitchItem bent(*pitch);
        bent.setChannel(ch);
        encodePitchItem(&bent, item->note(), out);
        encodeNoteItem(project, item, false, out, nullptr);
        return;
    }

    const Note& note = item->note();
    const ChannelSettings* settings = item->channelSettings();
    // A note without settings plays at volume 100 and with no octave offset.
    const int v = settings ? settings->volume() : 100;
    const int e = note.velocity();
    const int octaveOffset = settings ? settings->octaveOffset() : 0;
    const ChipPitch::Split pitchOf = ChipPitch::split(note.key(), octaveOffset);

    switch (item->type()) {
    case Channel::TONE: {
        if (ch >= kToneChannels)
            return;
        // The period goes out before the attenuation, so the voice already has its new pitch when
        // it becomes audible. A note-off leaves the period alone and just silences the voice.
        if (item->on() && writeFrequency)
            SN76489Encoder::writePeriod(out, ch,
                                        ChipPitch::tonePeriod(ChipPitch::noteFrequency(pitchOf.semitone, pitchOf.octave)));
        SN76489Encoder::writeToneAttenuation(out, ch,
                                             item->on() ? SN76489Encoder::attenuation(v, e) : SN76489Encoder::kSilent);
        break;
    }
    case Channel::NOISE: {
        // There is one noise voice, so no channel is passed. Its control register was loaded by
        // the settings item; a note just opens or closes the level.
        SN76489Encoder::writeNoiseAttenuation(out,
                                              item->on() ? SN76489Encoder::attenuation(v, e) : SN76489Encoder::kSilent);
        break;
    }
    case Channel::FM: {
        const auto* fm = dynamic_cast<const FMChannelSettings*>(settings);
        if (!fm || ch >= kFMChannels)
            return;
        // Frequency and carrier levels must be in place before the key-on below, or the attack
        // would start with the previous note's values. A note-off writes the key alone, which
        // leaves the pitch and levels as they are while the release runs.
        if (item->on()) {
            if (writeFrequency) {
                // Fitting brings an F-number too large for its register into range by moving it to
                // a higher block.
                const auto fit = ChipPitch::fit(pitchOf.octave, ym2612_frequencies[pitchOf.semitone],
                                                ChipPitch::kMaxYm2612Fnumber);
                YM2612Encoder::writeFrequency(out, ch, fit.block, fit.fnumber);
            }
            YM2612Encoder::writeCarrierLevels(out, ch, *fm, v, e);
        }
        YM2612Encoder::writeKey(out, ch, item->on());
        break;
    }
    case Channel::SSG: {
        const auto* ssg = dynamic_cast<const SSGChannelSettings*>(settings);
        if (!ssg || ch >= kSSGChannels)
            return;
        if (item->on() && writeFrequency)
            m_ay8910.writePeriod(out, ch,
                                 ChipPitch::ssgPeriod(ChipPitch::noteFrequency(pitchOf.semitone, pitchOf.octave)));
        // Runs for note-on and note-off alike, with the last argument telling them apart, because
        // the settings take part in both.
        m_ay8910.writeNoteLevel(out, ch, *ssg, AY8910Encoder::level(v, e), item->on());
        break;
    }
    case Channel::MELODY: {
        if (ch >= kMelodyChannels)
            return;
        // The YM2413 keeps its key bit in the same register as the block and the top F-number bit,
        // which is why there is a call for key-off here but no separate one for key-on.
        if (!item->on()) {
            m_ym2413.writeKeyOff(out, ch);
            break;
        }
        // The instrument nibble stays as the settings item loaded it.
        m_ym2413.writeVolume(out, ch, YM2413Encoder::attenuation(v, e));
        if (writeFrequency) {
            const auto fit = ChipPitch::ym2413Note(pitchOf.semitone, pitchOf.octave);
            m_ym2413.writeFrequency(out, ch, fit.block, fit.fnumber);
        }
        break;
    }
    case Channel::RHYTHM: {
        const auto* rhythm = dynamic_cast<const RhythmChannelSettings*>(settings);
        if (!rhythm)
            return;
        // The YM2413 has five drums, numbered 0 to 4 here. The drum comes from the settings and
        // not from the note's channel or key; a number outside the range writes nothing.
        const int instrument = int(rhythm->instrument());
        if (instrument < 0 || instrument > 4)
            return;
        m_ym2413.writeDrum(out, instrument, item->on(), YM2413Encoder::attenuation(v, e));
        break;
    }
    case Channel::PCM: {
        // Only the device's own mixer plays notes by command; other strategies play PCM in the waits.
        if (m_profile.pcmStrategy() != PCMStrategy::Random || ch >= kPCMChannels)
            return;
        if (!item->on()) {
            PCMEncoder::writeStop(out, ch);
            break;
        }
        // The sample's place and size in the ROM are looked up from the settings and the key. If
        // there is none, nothing is written, and the voice keeps playing what it had.
        uint32_t offset = 0;
        uint16_t size = 0;
        if (!PCMMix::sample(rom(project), dynamic_cast<const PCMChannelSettings*>(settings), note.key(), offset, size))
            return;
        // The level shift comes before the start, so the sample's first bytes already play at this
        // note's level.
        PCMEncoder::writeShift(out, ch, PCMEncoder::shift(v, e));
        PCMEncoder::writeStart(out, ch, offset, size);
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
    // Without settings there is nothing to load, and a negative channel has no voice to load it
    // into.
    if (!settings || ch < 0)
        return;
    const int v = settings->volume();
    const int e = item->velocity();
    // A voice reloaded where playback starts, with no note sounding there, must not start sounding.
    const bool silent = item->kind() == StreamSettingsItem::SilentReload;

    // The SN76489 has no key-on: a tone is heard as soon as its attenuation allows it. That is why
    // a silent reload must write the silent level here and not the instrument's own.
    if (dynamic_cast<const ToneChannelSettings*>(settings)) {
        if (ch < kToneChannels)
            SN76489Encoder::writeToneAttenuation(out, ch, silent ? SN76489Encoder::kSilent : SN76489Encoder::attenuation(v, e));
        return;
    }
    if (const auto* noise = dynamic_cast<const NoiseChannelSettings*>(settings)) {
        if (ch >= kNoiseChannels)
            return;
        // Writing the control register restarts the chip's noise generator, so it is done when the
        // instrument changes and not with each note.
        SN76489Encoder::writeNoiseControl(out, *noise);
        SN76489Encoder::writeNoiseAttenuation(out, silent ? SN76489Encoder::kSilent : SN76489Encoder::attenuation(v, e));
        return;
    }
    if (const auto* fm = dynamic_cast<const FMChannelSettings*>(settings)) {
        if (ch >= kFMChannels)
            return;
        // The silent flag isn't passed on: a YM2612 voice starts from a key-on, not from its patch
        // registers. Volume and velocity go along because the carrier levels are part of the
        // patch.
        YM2612Encoder::writeInstrument(out, ch, *fm, v, e);
        return;
    }
    if (dynamic_cast<const PCMChannelSettings*>(settings)) {
        // Just the device's own mixer has a level per PCM voice. With the other strategies this
        // item writes nothing.
        if (m_profile.pcmStrategy() == PCMStrategy::Random && ch < kPCMChannels)
            PCMEncoder::writeShift(out, ch, PCMEncoder::shift(v, e));
        return;
    }
    if (const auto* ssg = dynamic_cast<const SSGChannelSettings*>(settings)) {
        if (ch >= kSSGChannels)
            return;
        m_ay8910.writeInstrument(out, ch, *ssg, silent);
        return;
    }
    if (const auto* melody = dynamic_cast<const MelodyChannelSettings*>(settings)) {
        if (ch >= kMelodyChannels)
            return;
        // No level is passed here; the volume follows with each note-on.
        m_ym2413.writeInstrument(out, ch, melody->patch());
        return;
    }
    // Rhythm: the drum is chosen by the note itself.
}

void VGMStream::encodeLFOItem(const StreamLFOItem* item, QByteArray& out)
{
    YM2612Encoder::writeLFO(out, item->mode());
}

void VGMStream::encodeNoiseFrequencyItem(const StreamNoiseFrequencyItem* item, QByteArray& out)
{
    m_ay8910.writeNoisePeriod(out, item->freq());
}

void VGMStream::encodeEnvelopeFrequencyItem(const StreamEnvelopeFrequencyItem* item, QByteArray& out)
{
    m_ay8910.writeEnvelopePeriod(out, item->freq());
}

void VGMStream::encodeEnvelopeShapeItem(const StreamEnvelopeShapeItem* item, QByteArray& out)
{
    // Writing register 13 restarts the AY envelope.
    m_ay8910.writeEnvelopeShape(out, item->settings());
}

// The YM2413 holds a single user tone, so this write changes the sound of all its melody voices
// that are set to it, whichever item asked for it.
void VGMStream::encodeUserToneItem(const StreamUserToneItem* item, QByteArray& out)
{
    m_ym2413.writeUserTone(out, item->settings());
}

// ---------------------------------------------------------------------------------------------------------
// Waits

void VGMStream::compactPcm() const
{
    // Cuts the played bytes off the front and sets the read position back to 0, so the next byte
    // to play stays the same one. With 10 bytes and 4 played, 6 remain and reading goes on at the
    // first. The minimum keeps the cut within the buffer.
    if (m_pcmConsumed > 0) {
        m_pcmData.remove(0, std::min<qsizetype>(m_pcmConsumed, m_pcmData.size()));
        m_pcmConsumed = 0;
    }
}

// Hands out the PCM stream byte by byte. When the buffer is used up and no source can refill it,
// the result is the silence level and the position doesn't move, so a wait may run past the end of
// the PCM.
uint8_t VGMStream::nextPcmByte()
{
    if (m_pcmConsumed >= m_pcmData.size() && !refillPcm())
        return PCMEncoder::kSilence;
    return uint8_t(m_pcmData.at(m_pcmConsumed++));
}

// Replaces the buffer with the next window of up to 64 KiB and is true if that gave at least one
// byte. Call it when the buffer is fully played, as unplayed bytes would be overwritten. Without a
// source the buffer is left untouched.
bool VGMStream::refillPcm()
{
    if (!m_pcmSource)
        return false;
    // The played window is dropped whole: pcmData then holds only the next one.
    constexpr qsizetype kWindow = 64 * 1024;
    m_pcmData.resize(kWindow);
    // The buffer shrinks to what was really read, so its size marks the end of valid data. An
    // empty read means the source is finished; dropping it makes later calls return early.
    m_pcmData.resize(m_pcmSource->read(m_pcmData.data(), kWindow));
    m_pcmConsumed = 0;
    if (m_pcmData.isEmpty())
        m_pcmSource.reset();
    return !m_pcmData.isEmpty();
}

void VGMStream::endPcmSource()
{
    if (!m_pcmSource)
        return;
    // What the waits did not play stays in pcmData, as it does when the whole mix is made first.
    compactPcm();
    // The rest of the mix is appended run by run until the source reports a run of 0. The write
    // pointer is fetched after each resize, because growing the array can move it.
    while (const uint32_t run = m_pcmSource->nextRun()) {
        const qsizetype first = m_pcmData.size();
        m_pcmData.resize(first + qsizetype(run));
        m_pcmSource->read(m_pcmData.data() + first, qsizetype(run));
    }
    m_pcmSource.reset();
}

// Writes one level and then a wait of 1, so one PCM byte takes exactly one sample of stream time.
void VGMStream::writeInlineSample(QByteArray& out)
{
    YM2612Encoder::writeDacLevel(out, nextPcmByte());
    VGMWriter::wait(out, 1);
}

// Writes a gap of the given length and returns that length; 0 writes nothing. With PCM sounding,
// the form depends on the profile: a tick command or a run of levels on the device, one command
// byte per sample from the data bank, or a level and a wait per sample. Without PCM it is a plain
// wait.
unsigned int VGMStream::encodeDelay(unsigned int samples, QByteArray& out, bool pcm)
{
    if (samples == 0)
        return 0;
    const bool inlinePcm = m_profile.pcmStrategy() == PCMStrategy::Inline;
    if (pcm && m_profile.isVellophone()) {
        if (!inlinePcm) {
            // The command carries just the length; the levels aren't in the stream, and the PCM
            // buffer isn't read.
            VGMWriter::byte(out, VGMWriter::kPcmTicks);
            VGMWriter::u32(out, samples);
            return samples;
        }
        // One level every two samples; an odd last sample follows as a plain DAC write so the stream
        // lasts exactly as long as the gap.
        const uint32_t pairs = samples >> 1;
        // For 5 samples there are 2 pairs: two levels are stored, four PCM bytes are used up, and
        // the odd sample below adds the fifth with its own wait. For 1 sample there is no run at
        // all, just the single write.
        if (pairs > 0) {
            VGMWriter::byte(out, VGMWriter::kDacRun);
            VGMWriter::byte(out, VGMWriter::kDacRunType);
            VGMWriter::u32(out, pairs);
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
        // The command is a single byte that both plays and waits, so a gap of 100 samples is the
        // same byte 100 times. The levels come from the data bank, so the PCM buffer isn't read.
        out.resize(first + qsizetype(samples));
        std::memset(out.data() + first, VGMWriter::kDacFromBankWait1, samples);
        return samples;
    }
    if (pcm) {
        // The Inline form of plain targets: a DAC level and a wait of 1 per sample.
        for (unsigned int i = 0; i < samples; ++i)
            writeInlineSample(out);
        return samples;
    }
    VGMWriter::wait(out, samples);
    return samples;
}

// ---------------------------------------------------------------------------------------------------------
// Pitch bends

void VGMStream::encodePitchItem(const StreamPitchItem* pitch, const Note& note, QByteArray& out)
{
    const int ch = pitch->channel();
    const Channel::Type type = pitch->type();
    // Noise, drums and PCM have no bend.
    if (ch < 0 || type == Channel::NOISE || type == Channel::RHYTHM || type == Channel::PCM)
        return;

    // Keeping the key and the range within limits also keeps their sum and difference below from
    // overflowing.
    const int key = std::max(-ChipPitch::kKeyLimit, std::min(ChipPitch::kKeyLimit, note.key()));
    // A range from a damaged file is kept to what a key can move.
    const int range = std::max(-128, std::min(128, pitch->pitchRange()));
    const float p = pitch->pitch();
    // A pitch outside -1..1 (only a damaged file holds one) bends no further than the range.
    const float amount = std::min(std::fabs(p), 1.0f);
    const ChipPitch::Split from = ChipPitch::split(key, pitch->octaveOffset());
    // The sign of the pitch chooses the target, a full range above or below the key; its size then
    // tells how far to go towards it. With a range of 2, key 60 bends towards 62 or 58.
    const ChipPitch::Split to = ChipPitch::split(p >= 0.0f ? key + range : key - range, pitch->octaveOffset());

    switch (type) {
    case Channel::TONE:
    case Channel::SSG: {
        // PSG bends move linearly in hertz.
        const float base = ChipPitch::noteFrequency(from.semitone, from.octave);
        const float target = ChipPitch::noteFrequency(to.semitone, to.octave);
        // With a base of 440 Hz and a target of 880 Hz, an amount of 0.5 gives 660 Hz.
        const float f = (target - base) * amount + base;
        if (type == Channel::TONE) {
            if (ch < kToneChannels)
                SN76489Encoder::writePeriod(out, ch, ChipPitch::tonePeriod(f));
        } else if (ch < kSSGChannels) {
            m_ay8910.writePeriod(out, ch, ChipPitch::ssgPeriod(f));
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
        // On the YM2612 the octave is the block. The YM2413 block also depends on the semitone, so
        // a step between its blocks need not fall where the octave changes.
        const int fromBlock = fm ? from.octave : ChipPitch::ym2413Block(from.semitone, from.octave);
        const int toBlock = fm ? to.octave : ChipPitch::ym2413Block(to.semitone, to.octave);
        const int step = toBlock - fromBlock;
        // The limit keeps the shift valid for a 64-bit number however far apart the two blocks
        // are.
        const int shift = std::min(std::abs(step), 30);
        const int64_t own = table[from.semitone];
        // One block up doubles the pitch of an F-number, so the number is halved to stay at the
        // same pitch, and doubled for one block down. An own F-number of 1200 starts at 600 one
        // block higher; with a target of 700, an amount of 0.5 then gives 650.
        const int64_t start = step >= 0 ? (own >> shift) : (own << shift);
        const float bent = float(table[to.semitone] - start) * amount + float(start);
        // A start too large for the target block's field is written in a higher block (fit halves it).
        const auto fit = ChipPitch::fit(toBlock, int64_t(bent), maxFnumber);
        if (fm) {
            if (ch < kFMChannels)
                YM2612Encoder::writeFrequency(out, ch, fit.block, fit.fnumber);
        } else if (ch < kMelodyChannels) {
            m_ym2413.writeFrequency(out, ch, fit.block, fit.fnumber);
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
    // Every item's sample is converted from its own time, so rounding never adds up over a long song: the
    // waits up to an item always sum to its time converted once.
    const float origin = rangeMode ? loopTime : 0.0f;
    int64_t previousSample = 0;
    m_samplesBeforeLoop = 0;
    // A damaged file's tempo of 1 makes a beat 2,646,000 samples: the count can pass the int range.
    int64_t total = 0;
    bool loopMarked = false;
    int loopOffset = 0;
    bool currentMarked = false;
    int currentOffset = 0;
    // The buffer may already hold data. The offsets reported are positions in the whole buffer,
    // not counted from here.
    const qsizetype start = out.size();
    // Both count samples of mixed PCM, not song time: the position moves on just while PCM sounds,
    // so stretches without PCM take no room in the data.
    uint32_t pcmPos = 0;
    uint32_t pcmEnd = 0;
    bool sounding = false;
    // Per channel type and physical channel: the note started there and not yet stopped.
    struct Sounding {
        bool on = false;
        Note note;
    };
    constexpr int kTypes = 7;
    constexpr int kMaxChannels = kMelodyChannels;
    Sounding soundingNotes[kTypes][kMaxChannels];
    // Gives null for a type or channel outside the table, so callers must test the result.
    auto soundingAt = [&](Channel::Type type, int channel) -> Sounding* {
        if (int(type) < 0 || int(type) >= kTypes || channel < 0 || channel >= kMaxChannels)
            return nullptr;
        return &soundingNotes[int(type)][channel];
    };
    // The latest pitch item of each track met so far; it bends the track's later notes until
    // another one replaces it.
    std::map<const Track*, const StreamPitchItem*> pitchByTrack;
    const ROM& samples = rom(project);
    // A gap in pieces a wait can count.
    auto wait = [&](int64_t count, bool pcm) {
        for (int64_t left = count; left > 0;) {
            const uint32_t piece = uint32_t(std::min<int64_t>(left, std::numeric_limits<uint32_t>::max()));
            total += encodeDelay(piece, out, pcm);
            left -= piece;
        }
    };

    for (qsizetype i = 0; i < items.size(); ++i) {
        const StreamItem* item = items[i];
        // Items in time order lie scattered over the memory they were made in: ask for the ones ahead early.
        if (i + kPrefetchAhead < items.size())
            __builtin_prefetch(items[i + kPrefetchAhead]);
        const float t = item->time();
        // Time can't run backwards: an item that converts to an earlier sample than the one before
        // is written without a wait. After sample 22,050, an item at 20,000 counts as 22,050 and
        // the gap is 0. In range mode this also puts items from before the range at its start.
        const int64_t at = std::max(previousSample, Timing::beatsToSamples64(t, origin, tempo));
        const int64_t gap = at - previousSample;
        previousSample = at;
        if (gap > 0) {
            // A gap may outlast the PCM. With position 200, end 500 and a gap of 1000, 300 samples
            // are waited with PCM and 700 without; the position then equals the end and the PCM is
            // over.
            if (sounding) {
                const int64_t left = pcmEnd - pcmPos;
                const int64_t first = std::min(gap, left);
                wait(first, true);
                pcmPos += uint32_t(first);
                if (left < gap)
                    wait(gap - left, false);
                if (pcmPos == pcmEnd)
                    sounding = false;
            } else {
                wait(gap, false);
            }
        }
        // The mark is set after the wait and before the item's own commands, so the first item at
        // the loop time is played again on each pass, while the gap leading up to it is not.
        if (!loopMarked && t >= loopTime) {
            loopOffset = out.size();
            m_samplesBeforeLoop = total;
            // The data bank player rewinds to where the PCM stood at the loop point on the first pass.
            if (m_profile.pcmStrategy() == PCMStrategy::Sequential)
                PCMEncoder::writeSeek(out, pcmPos);
            loopMarked = true;
        }
        if (!currentMarked && t >= currentTime) {
            currentOffset = out.size();
            currentMarked = true;
            // The YM2612 DAC replaces FM channel 6 from the point playback starts.
            if (m_dacSwitchAtCurrent)
                YM2612Encoder::writeDacOn(out);
        }

        if (const auto* settings = itemAs<StreamSettingsItem>(item)) {
            encodeSettingsItem(project, settings, out);
        } else if (const auto* note = itemAs<StreamNoteItem>(item)) {
            // Note-offs are stored as well, so that a later bend doesn't touch a voice that has
            // stopped. Inside this statement the name hides the outer flag that tells whether PCM
            // is sounding.
            if (Sounding* sounding = soundingAt(note->type(), note->channel()))
                *sounding = {note->on(), note->note()};
            const auto bend = pitchByTrack.find(note->track());
            encodeNoteItem(project, note, true, out, bend == pitchByTrack.end() ? nullptr : bend->second);
            // This runs for PCM notes under any strategy, as it decides which waits carry PCM. It
            // needs the same sample lookup as the note itself: a note without a sample adds no PCM
            // time.
            if (note->type() == Channel::PCM && note->on() && note->channel() >= 0) {
                uint32_t offset = 0;
                uint16_t size = 0;
                const auto* pcm = dynamic_cast<const PCMChannelSettings*>(note->channelSettings());
                if (PCMMix::sample(samples, pcm, note->note().key(), offset, size)) {
                    const int64_t lasts = Timing::beatsToSamples64(note->note().duration(), tempo);
                    // A note lasts as long as its duration or its sample, whichever ends first.
                    const uint32_t length = uint32_t(std::clamp<int64_t>(lasts, 0, size));
                    // Overlapping notes share one mixed stream, so the end can move later but not
                    // earlier. At position 1000 with end 1300, a note of 200 samples changes
                    // nothing, and one of 500 moves the end to 1500.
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
            // A bend is written at once if a note is held on its voice. Otherwise it is just
            // remembered, and the next note-on of the track writes it.
            if (const Sounding* held = soundingAt(pitch->type(), pitch->channel()); held && held->on)
                encodePitchItem(pitch, held->note, out);
            pitchByTrack[pitch->track()] = pitch;
        }
    }
    // No wait follows the last item, so the stream's length is the time of that item.
    VGMWriter::endOfData(out);
    if (m_dacSwitchAtCurrent && !currentMarked) {
        // Playback starts past the last item: the switch goes in front of everything.
        QByteArray dacOn;
        YM2612Encoder::writeDacOn(dacOn);
        out.insert(start, dacOn);
        // The inserted bytes push a later loop point back by their length. A loop point right at
        // the start stays where it is, so the loop takes in the switch as well.
        if (loopMarked && loopOffset > start)
            loopOffset += int(dacOn.size());
        currentOffset = int(start);
        currentMarked = true;
    }

    // If no item reached the loop or start time, the caller's value is left as it was.
    if (loopMarked && loopOffsetOut)
        *loopOffsetOut = loopOffset;
    if (currentMarked && currentOffsetOut)
        *currentOffsetOut = currentOffset;
    // The full count is kept in the member; the returned value stops at the largest int.
    m_samplesWritten = total;
    return int(std::min<int64_t>(total, std::numeric_limits<int>::max()));
}

// Writes the items' commands at once: no waits, no loop or start marks and no end-of-data command.
// The pitch table starts empty with each call, so a note is bent just by a pitch item that stands
// before it in the same list.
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
// PCM data

QByteArray VGMStream::encodeStandardPCM(const Project& project, QList<StreamItem*>& items, float start, float end)
{
    // A range is encoded from its start: the mix counts samples from there too.
    const float origin = start >= 0.0f && end >= 0.0f ? start : 0.0f;
    // The end time serves just to tell a range from the whole song: with start 4 and end -1, the
    // mix counts from 0. It doesn't cut the mix, which follows the items it is given.
    const ROM::File& file = romFile(project);
    return PCMMix::mix(file.bytes, file.rom, project.tempo(), items, origin);
}

// ---------------------------------------------------------------------------------------------------------
// Headers

QByteArray VGMStream::generateHeader(const Project& project, const QByteArray& body, int totalSamples, int loopOffset,
                                     int gd3Length, bool range)
{
    // Stays 0 for a song that doesn't loop. A pattern or a range repeats whole; a looping playlist
    // repeats from its loop point, so 100,000 samples with the loop at 30,000 give 70,000.
    int loopSamples = 0;
    if (project.playMode() == Project::PATTERN || range)
        loopSamples = totalSamples;
    else if (project.playlist().doesLoop())
        loopSamples = totalSamples - project.playlist().loopOffsetSamples();
    return generateHeader(project, body, totalSamples, loopOffset, gd3Length, range,
                          Vellophone_Studio::VellophoneApexPreset, loopSamples);
}

// The unnamed flag for a range has no effect here: the caller has already worked it into the
// number of loop samples.
QByteArray VGMStream::generateHeader(const Project& project, const QByteArray& body, int totalSamples, int loopOffset,
                                     int gd3Length, bool, const Vellophone_Studio::Profile& profile, int loopSamples)
{
    return VGMFile::header(project, body.size(), totalSamples, loopOffset, gd3Length, profile, loopSamples);
}

#include "emu/Vgm_Emu.h"

#include "emu/Vgm_File.h"
#include "emu/cme.h"
#include "model/ByteOrder.h"
#include "model/VGMHeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char kOutOfMemory[] = "Out of memory";
const char kNoFileLoaded[] = "No file loaded";
const char kLoopTakesNoTime[] = "Stream loop takes no time";

const long kDefaultPsgClockHz = 3579545;
// Clocks outside this span are not a PSG's and would overflow the buffers' time arithmetic.
const long kMinPsgClockHz = 100000;
const long kMaxPsgClockHz = 20000000;
const double kStreamRate = 44100.0; // stream samples per second at tempo 1

const uint32_t kSharedFmClockVersion = 0x110;

const int kBandBufferMs = 33;
const double kFmRateFactor = 1.5;
const double kFmRolloff = 0.99;
const double kFmGain = 3.0;
const double kPsgVolumeWithFm = 0.405;
const double kDacVolume = 0.3345 / 256;

const int kMuteFm6 = 0x20;
const int kMutePcm = 0x40;
const int kMutePsg = 0x80;

const char* const kFmVoiceNames[] = {"FM 1", "FM 2", "FM 3", "FM 4", "FM 5", "FM 6", "PCM", "PSG"};
const char* const kPsgVoiceNames[] = {"Square 1", "Square 2", "Square 3", "Noise"};

} // namespace

const int Vgm_Emu::voice_types_[8] = {0x101, 0x100, 0x102, 0x200, 0, 0, 0, 0};

Vgm_Emu::Vgm_Emu()
{
    set_type(cme_vgm_type);
    set_voice_types(voice_types_);
    set_silence_lookahead(1);
    cme_equalizer_t eq = equalizer();
    eq.treble = -14.0;
    eq.bass = 80;
    set_equalizer(eq);
    stop_pcm_voices();
    set_fill_past_end_with_pcm(false);
}

Vgm_Emu::~Vgm_Emu() = default;

void Vgm_Emu::unload()
{
    // The offsets point into file data that is gone now.
    stream_start = loop_point = stream_end = stream_pos = 0;
    loaded_size = 0;
    run_total = run_done = 0;
    run_has_bytes = false;
    flush_end = 0;
    Vgm_Emu_Impl::unload();
}

const unsigned char* Vgm_Emu::header() const
{
    return loaded_size ? file_begin() + stream_start : nullptr;
}

const unsigned char* Vgm_Emu::gd3_data(int* size) const
{
    const unsigned char* h = header();
    if (!h)
        return nullptr;
    if (VGMHeader::field(h, VGMHeader::kGd3OffsetField) < 0x2C)
        return nullptr;
    // Only the loaded file is searched, so that appended commands never change the texts.
    uint64_t pos = VGMHeader::target(h, VGMHeader::kGd3OffsetField);
    if (pos >= loaded_size)
        return nullptr;
    long data_size = 0;
    if (!Vgm_File::gd3_valid(h + pos, (long)(loaded_size - pos), &data_size))
        return nullptr;
    if (size)
        *size = (int)data_size;
    return h + pos + 12;
}

vorple_err_t Vgm_Emu::set_sample_rate_(long rate)
{
    if (vorple_err_t err = band_buf.set_sample_rate(rate, kBandBufferMs))
        return err;
    return Classic_Emu::set_sample_rate_(rate);
}

vorple_err_t Vgm_Emu::load_mem_(unsigned char const* data, long size)
{
    if (size <= Vgm_File::header_size || std::memcmp(data, "Vgm ", 4) != 0)
        return cme_wrong_file_type;

    long clock = (long)VGMHeader::field(data, VGMHeader::kSn76489ClockField);
    if (!clock)
        clock = kDefaultPsgClockHz;
    if (clock < kMinPsgClockHz)
        clock = kMinPsgClockHz;
    if (clock > kMaxPsgClockHz)
        clock = kMaxPsgClockHz;
    psg_clock = clock;
    band_buf.clock_rate(psg_clock);

    stream_start = (size_t)(data - file_begin());
    stream_end = stream_start + (size_t)size;
    loaded_size = (size_t)size;
    loop_point = stream_end;
    if (VGMHeader::field(data, VGMHeader::kLoopOffsetField)) // beyond the data it acts as the end
        loop_point = stream_start + (size_t)VGMHeader::target(data, VGMHeader::kLoopOffsetField);
    reset_interpreter(stream_start + VGMHeader::kOldDataStart);

    set_voice_count(4);
    if (vorple_err_t err = setup_fm())
        return err;
    set_voice_names(has_fm ? kFmVoiceNames : kPsgVoiceNames);
    return setup_buffer(psg_clock);
}

vorple_err_t Vgm_Emu::setup_fm()
{
    const unsigned char* h = file_begin() + stream_start;
    long c2612 = (long)VGMHeader::field(h, VGMHeader::kYm2612ClockField);
    long c2413 = (long)VGMHeader::field(h, VGMHeader::kYm2413ClockField);
    if (c2413 && VGMHeader::field(h, VGMHeader::kVersionField) < kSharedFmClockVersion)
        update_fm_rates(&c2413, &c2612);

    has_fm = false;
    fm_sample_rate = sample_rate() * kFmRateFactor;
    if (c2612) {
        has_fm = true;
        Dual_Resampler::setup(fm_sample_rate / sample_rate(), kFmRolloff, kFmGain * gain());
        if (vorple_err_t err = ym2612.emu.set_rate(fm_sample_rate, (double)c2612))
            return err;
        ym2612.enable(true);
        ym2413.enable(false);
        set_voice_count(8);
    } else if (c2413) {
        has_fm = true;
        Dual_Resampler::setup(fm_sample_rate / sample_rate(), kFmRolloff, kFmGain * gain());
        if (vorple_err_t err = Ym2413_Emu::rate_error(fm_sample_rate, (double)c2413))
            return err;
        if (ym2413.emu.set_rate(fm_sample_rate, (double)c2413))
            return kOutOfMemory;
        ym2413.enable(true);
        ym2612.enable(false);
        set_voice_count(8);
    }

    if (has_fm) {
        if (vorple_err_t err = Dual_Resampler::reset((int)(band_buf.length() * sample_rate() / 1000)))
            return err;
        if (frame_pairs)
            apply_frame_pairs();
        psg.volume(kPsgVolumeWithFm * gain());
        ay.volume(kPsgVolumeWithFm * gain());
    } else {
        ym2612.enable(false);
        ym2413.enable(false);
        psg.volume(gain());
        ay.volume(gain());
    }
    return nullptr;
}

vorple_err_t Vgm_Emu::append_mem_(unsigned char const* data, long size)
{
    if (!loaded_size)
        return kNoFileLoaded;
    // The header, the loop point, the chips and all timing stay: the new commands play on
    // from the current stream time.
    size_t pos = (size_t)(data - file_begin());
    if (stream_pos < stream_end && stream_end == pos) {
        // An earlier chunk has not all played (two appends between frames): its writes must
        // not be lost, or a key-off among them leaves its note sounding. They run at once.
        flush_end = stream_end;
    } else {
        stream_pos = pos;
        flush_end = 0;
    }
    stream_end = pos + (size_t)size;
    return nullptr;
}

void Vgm_Emu::set_frame_pairs(int pairs)
{
    frame_pairs = pairs > 0 ? pairs : 0;
    // Without FM frames are whole milliseconds, so up to one frame of samples may wait in the buffer.
    const long rate = sample_rate();
    set_frame_msec(frame_pairs && rate > 0 ? (int)std::max<long>(1, frame_pairs * 1000L / rate) : 0);
    if (has_fm)
        apply_frame_pairs();
}

void Vgm_Emu::apply_frame_pairs()
{
    const int capacity = (int)(sample_buf_capacity() / 2);
    int pairs = frame_pairs > 0 ? frame_pairs : (int)(band_buf.length() * sample_rate() / 1000);
    // A whole number of frames per request, each within the buffers: the largest such divisor.
    for (int parts = 2; pairs > capacity && parts <= frame_pairs; ++parts) {
        if (frame_pairs % parts == 0)
            pairs = frame_pairs / parts;
    }
    if (pairs > capacity)
        pairs = capacity;
    resize(pairs);
}

vorple_err_t Vgm_Emu::track_info_(track_info_t* out, int) const
{
    const unsigned char* h = header();
    if (!h)
        return nullptr;
    Vgm_File::header_info(h, out);
    int size = 0;
    if (const unsigned char* gd3 = gd3_data(&size))
        Vgm_File::gd3_info(gd3, size, out);
    return nullptr;
}

void Vgm_Emu::set_tempo_(double tempo)
{
    if (!psg_clock)
        return;
    stream_rate = (long)std::floor(tempo * kStreamRate + 0.5);
    band_step = (int)std::floor(4096.0 / stream_rate * psg_clock + 0.5);
    fm_step = (int)std::floor(4096.0 * fm_sample_rate / stream_rate + 0.5) + 2;
}

void Vgm_Emu::mute_voices_(int mask)
{
    Classic_Emu::mute_voices_(mask);
    // Without an FM chip nothing reads band_buf, so the DAC draws nowhere.
    dac_synth.output(has_fm ? &band_buf : nullptr);
    dac_synth.volume((mask & kMutePcm) ? 0.0 : kDacVolume * gain());
    if (has_fm) {
        Band_Buffer* out = (mask & kMutePsg) ? nullptr : &band_buf;
        psg.output(out);
        ay.output(out);
        if (ym2612.enabled())
            ym2612.emu.mute_voices(mask);
        if (ym2413.enabled()) {
            // "FM 6" stands for melody channels 6 to 9, "PCM" for the rhythm.
            int m = mask & 0x3F;
            if (mask & kMuteFm6)
                m |= 0x1E0;
            if (mask & kMutePcm)
                m |= 0x3E00;
            ym2413.emu.mute_voices(m);
        }
    }
}

vorple_err_t Vgm_Emu::start_track_(int track)
{
    if (vorple_err_t err = Classic_Emu::start_track_(track))
        return err;
    const unsigned char* h = file_begin() + stream_start;
    psg.reset(ByteOrder::readLE16(h + VGMHeader::kSn76489FeedbackField), h[VGMHeader::kSn76489ShiftWidthField]);
    ay.reset();

    size_t first = stream_start + (size_t)VGMHeader::dataStart(h);
    if (first > stream_end)
        first = stream_end; // nothing to play
    reset_interpreter(first);

    if (has_fm) {
        if (ym2413.enabled()) {
            ym2413.emu.reset();
            // Its reset unmutes every voice.
            remute_voices();
        }
        if (ym2612.enabled())
            ym2612.emu.reset();
        fm_time_carry = 0;
        band_buf.clear();
        Dual_Resampler::clear();
    }
    return nullptr;
}

vorple_err_t Vgm_Emu::play_(long count, sample_t* out)
{
    if (loop_stalled)
        return kLoopTakesNoTime;
    if (has_fm) {
        dual_play(count, out, band_buf);
        return nullptr;
    }
    return Classic_Emu::play_(count, out);
}

void Vgm_Emu::set_voice(int index, Band_Buffer* center, Band_Buffer* left, Band_Buffer* right)
{
    // "Square 1" to "Square 3" are each a PSG tone channel together with an AY channel.
    if (index < Sms_Apu::osc_count)
        psg.osc_output(index, center, left, right);
    if (index < Ay_Apu::osc_count)
        ay.osc_output(index, center);
}

void Vgm_Emu::update_eq(const band_eq_t& eq)
{
    psg.treble_eq(eq);
    ay.treble_eq(eq);
    dac_synth.treble_eq(eq);
}

vorple_err_t Vgm_Emu::run_clocks(int& duration, int msec)
{
    int end = run_commands((int)((int64_t)msec * stream_rate / 1000));
    duration = end;
    psg.end_frame(end);
    ay.end_frame(end);
    return nullptr;
}

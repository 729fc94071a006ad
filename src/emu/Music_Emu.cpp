#include "emu/Music_Emu.h"

#include "emu/Multi_Buffer.h"

#include <cstring>
#include <limits>

namespace {

const char kUseFullEmulator[] = "Use full emulator for playback";
const char kFadeTooShort[] = "Fade length too short";

const char* const kDefaultVoiceNames[] = {
    "Voice 1", "Voice 2", "Voice 3", "Voice 4", "Voice 5", "Voice 6", "Voice 7", "Voice 8",
};

// "No fade": out_time never gets there.
const int64_t kNoFade = std::numeric_limits<int64_t>::max();

// A sample s is silent when -8 <= s <= 8.
const int kSilenceThreshold = 16;

const int kFadeBlock = 512; // samples per fade gain step
const int kFadeShift = 14;
const int kFadeUnit = 1 << kFadeShift; // gain 1.0
const int kFadeEndGain = kFadeUnit / 256; // below this the track has faded out

const double kMinTempo = 0.02;
const double kMaxTempo = 4.0;

const long kFastSkipThreshold = 30000; // samples; longer skips run muted...
const long kFastSkipRemain = 15000; // ...down to this many

// Trailing silence of a block, counted with a sentinel in place of the first sample so that
// the backward scan needs one comparison per sample. A block that is silent from its second
// sample on counts as wholly silent; one whose last sample is loud counts 1.
long count_silence(Music_Emu::sample_t* begin, long size)
{
    Music_Emu::sample_t first = *begin;
    *begin = kSilenceThreshold;
    Music_Emu::sample_t* p = begin + size;
    while ((unsigned)(*--p + kSilenceThreshold / 2) <= (unsigned)kSilenceThreshold) {
    }
    *begin = first;
    return size - (p - begin);
}

// Gain after x fade blocks: halves every `step` blocks and falls linearly in between.
int fade_gain(int64_t x, int64_t step, int unit)
{
    int64_t shift = x / step;
    if (shift >= 31)
        return 0;
    int64_t fraction = (x - shift * step) * unit / step;
    return (int)((unit - fraction + (fraction >> 1)) >> shift);
}

} // namespace

Music_Emu::Music_Emu()
{
    std::memset(&equalizer_, 0, sizeof equalizer_);
    equalizer_.treble = -1.0;
    equalizer_.bass = 60.0;
    voice_names_ = kDefaultVoiceNames;
    fade_begin_ = kNoFade;
    Music_Emu::unload();
}

Music_Emu::~Music_Emu()
{
    delete effects_buffer_;
}

void Music_Emu::clear_track_vars()
{
    current_track_ = -1;
    out_time_ = 0;
    emu_time_ = 0;
    emu_ended_ = true;
    track_ended_ = true;
    fade_begin_ = kNoFade;
    fade_step_ = 1;
    last_sound_time_ = 0;
    pending_silence_ = 0;
    buf_remain_ = 0;
}

void Music_Emu::unload()
{
    voice_count_ = 0;
    clear_track_vars();
    Cme_File::unload();
}

vorple_err_t Music_Emu::set_sample_rate(long rate)
{
    assert(!sample_rate_); // the rate is fixed once
    if (vorple_err_t err = set_sample_rate_(rate))
        return err;
    if (vorple_err_t err = lookahead_buf.resize((size_t)lookahead_size))
        return err;
    sample_rate_ = rate;
    return nullptr;
}

void Music_Emu::pre_load()
{
    assert(sample_rate_);
    Cme_File::pre_load();
}

void Music_Emu::post_load_()
{
    set_tempo(tempo_);
    remute_voices();
}

void Music_Emu::set_equalizer(const cme_equalizer_t& eq)
{
    equalizer_ = eq;
    set_equalizer_(eq);
}

void Music_Emu::enable_accuracy(bool enabled)
{
    enable_accuracy_(enabled);
}

void Music_Emu::mute_voice(int index, bool mute)
{
    assert((unsigned)index < (unsigned)voice_count_);
    unsigned bit = 1u << index;
    unsigned mask = (unsigned)mute_mask_ | bit;
    if (!mute)
        mask &= ~bit;
    mute_voices((int)mask);
}

void Music_Emu::mute_voices(int mask)
{
    assert(sample_rate_);
    mute_mask_ = mask;
    mute_voices_(mask);
}

void Music_Emu::set_tempo(double tempo)
{
    assert(sample_rate_);
    if (tempo != tempo)
        tempo = 1.0; // not a number: the normal speed
    if (tempo < kMinTempo)
        tempo = kMinTempo;
    if (tempo > kMaxTempo)
        tempo = kMaxTempo;
    tempo_ = tempo;
    set_tempo_(tempo);
}

long Music_Emu::msec_to_samples(long msec) const
{
    // About 139 years either way: far beyond any track, and the products below stay defined.
    const long limit = 1L << 42;
    if (msec > limit)
        msec = limit;
    if (msec < -limit)
        msec = -limit;
    long seconds = msec / 1000;
    long rest = msec - seconds * 1000;
    return (seconds * sample_rate_ + rest * sample_rate_ / 1000) * 2;
}

long Music_Emu::tell() const
{
    int64_t rate = (int64_t)sample_rate_ * 2;
    if (!rate)
        return 0;
    int64_t seconds = out_time_ / rate;
    return (long)(seconds * 1000 + (out_time_ - seconds * rate) * 1000 / rate);
}

vorple_err_t Music_Emu::seek(long msec)
{
    int64_t time = msec_to_samples(msec);
    if (time < out_time_) {
        if (vorple_err_t err = start_track(current_track_))
            return err;
    }
    return skip((long)(time - out_time_));
}

vorple_err_t Music_Emu::set_fade(long start_msec, long length_msec)
{
    // A step of 0 blocks would divide by zero in the gain curve.
    const long limit = 1L << 42;
    if (length_msec > limit)
        length_msec = limit;
    int64_t step = (int64_t)sample_rate_ * length_msec / (kFadeBlock * 4000);
    if (step <= 0)
        return kFadeTooShort;
    fade_step_ = step;
    fade_begin_ = msec_to_samples(start_msec);
    return nullptr;
}

void Music_Emu::handle_fade(long count, sample_t* out)
{
    for (long i = 0; i < count; i += kFadeBlock) {
        int64_t x = (out_time_ + i - fade_begin_) / kFadeBlock;
        int gain = fade_gain(x, fade_step_, kFadeUnit);
        if (gain < kFadeEndGain) {
            track_ended_ = true;
            emu_ended_ = true;
        }
        sample_t* io = out + i;
        long n = count - i < kFadeBlock ? count - i : kFadeBlock;
        for (long j = 0; j < n; ++j)
            io[j] = (sample_t)((io[j] * gain) >> kFadeShift);
    }
}

vorple_err_t Music_Emu::start_track(int track)
{
    clear_track_vars();
    warning(); // a warning of the previous track is stale now

    int remapped = track;
    if (vorple_err_t err = remap_track_(&remapped))
        return err;
    current_track_ = track;
    if (vorple_err_t err = start_track_(remapped))
        return err;
    emu_ended_ = false;
    track_ended_ = false;

    if (!silence_ignored_) {
        // Drop up to initial_silence_limit seconds of leading silence.
        int64_t end = (int64_t)initial_silence_limit * 2 * sample_rate_;
        while (emu_time_ < end) {
            fill_buf();
            if (buf_remain_ || emu_ended_)
                break;
        }
        emu_time_ = buf_remain_;
        out_time_ = 0;
        last_sound_time_ = 0;
        pending_silence_ = 0;
    }
    return track_ended_ ? warning() : nullptr;
}

void Music_Emu::end_track_if_error(vorple_err_t err)
{
    if (err) {
        emu_ended_ = true;
        set_warning(err);
    }
}

void Music_Emu::emu_play(long count, sample_t* out)
{
    emu_time_ += count;
    if (current_track_ >= 0 && !emu_ended_) {
        vorple_err_t err = play_(count, out);
        if (err) {
            std::memset(out, 0, (size_t)count * sizeof *out);
            end_track_if_error(err);
        }
    } else {
        std::memset(out, 0, (size_t)count * sizeof *out);
    }
}

void Music_Emu::fill_buf()
{
    assert(!buf_remain_);
    if (!emu_ended_) {
        emu_play(lookahead_size, lookahead_buf.begin());
        long silence = count_silence(lookahead_buf.begin(), lookahead_size);
        if (silence < lookahead_size) {
            last_sound_time_ = emu_time_ - silence;
            buf_remain_ = lookahead_size;
            return;
        }
    }
    pending_silence_ += lookahead_size;
}

vorple_err_t Music_Emu::play(long count, sample_t* out)
{
    if (track_ended_) {
        std::memset(out, 0, (size_t)count * sizeof *out);
    } else {
        assert(current_track_ >= 0);
        assert(count % 2 == 0);
        assert(emu_time_ >= out_time_);

        long pos = 0;
        if (pending_silence_) {
            // Run ahead during silence, so that its end is found before it is all delivered.
            int64_t ahead = silence_lookahead_ * (out_time_ + count - last_sound_time_) + last_sound_time_;
            while (emu_time_ < ahead && !(buf_remain_ || emu_ended_))
                fill_buf();

            pos = (long)(pending_silence_ < count ? pending_silence_ : count);
            std::memset(out, 0, (size_t)pos * sizeof *out);
            pending_silence_ -= pos;

            if (emu_time_ - last_sound_time_ > (int64_t)silence_seconds * 2 * sample_rate_) {
                track_ended_ = true;
                emu_ended_ = true;
                pending_silence_ = 0;
                buf_remain_ = 0;
            }
        }

        if (buf_remain_) {
            long n = (long)(buf_remain_ < count - pos ? buf_remain_ : count - pos);
            std::memcpy(out + pos, lookahead_buf.begin() + (lookahead_size - buf_remain_),
                (size_t)n * sizeof *out);
            buf_remain_ -= n;
            pos += n;
        }

        long remain = count - pos;
        if (remain) {
            emu_play(remain, out + pos);
            if (emu_ended_)
                track_ended_ = true;
            if (!silence_ignored_ || out_time_ > fade_begin_) {
                long silence = count_silence(out + pos, remain);
                if (silence < remain)
                    last_sound_time_ = emu_time_ - silence;
                // A full block of silence: look ahead so that the next play notices it.
                if (emu_time_ - last_sound_time_ >= lookahead_size)
                    fill_buf();
            }
        }

        if (out_time_ > fade_begin_)
            handle_fade(count, out);
    }
    out_time_ += count;
    return nullptr;
}

vorple_err_t Music_Emu::skip(long count)
{
    assert(current_track_ >= 0);
    assert(count % 2 == 0);
    if (count <= 0)
        return nullptr;
    out_time_ += count;

    int64_t n = pending_silence_ < count ? pending_silence_ : count;
    pending_silence_ -= n;
    count -= (long)n;

    n = buf_remain_ < count ? buf_remain_ : count;
    buf_remain_ -= n;
    count -= (long)n;

    if (count > 0 && !emu_ended_) {
        emu_time_ += count;
        end_track_if_error(skip_(count));
        // Nothing skipped was listened to: silence counts from here, not from the last sound
        // heard before the skip, or a short rest where it lands would end the track.
        last_sound_time_ = emu_time_;
    }
    if (!(pending_silence_ || buf_remain_) && emu_ended_)
        track_ended_ = true;
    return nullptr;
}

vorple_err_t Music_Emu::skip_(long count)
{
    if (count > kFastSkipThreshold) {
        // Muted voices cost no synthesis.
        int saved_mask = mute_mask_;
        mute_voices(~0);
        while (count > kFastSkipRemain && !emu_ended_) {
            count -= lookahead_size;
            if (vorple_err_t err = play_(lookahead_size, lookahead_buf.begin())) {
                mute_voices(saved_mask);
                return err;
            }
        }
        mute_voices(saved_mask);
    }
    while (count > 0 && !emu_ended_) {
        long n = count < lookahead_size ? count : lookahead_size;
        count -= n;
        if (vorple_err_t err = play_(n, lookahead_buf.begin()))
            return err;
    }
    return nullptr;
}

// Cme_Info_

void Cme_Info_::pre_load()
{
    Cme_File::pre_load();
}

void Cme_Info_::post_load_()
{
    Cme_File::post_load_();
}

vorple_err_t Cme_Info_::start_track_(int)
{
    return kUseFullEmulator;
}

vorple_err_t Cme_Info_::play_(long, sample_t*)
{
    return kUseFullEmulator;
}

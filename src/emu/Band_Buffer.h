// Band-limited synthesis: chips report amplitude steps at clock times, a Band_Buffer
// turns them into output samples without the aliasing of naive square waves.
#ifndef BAND_BUFFER_H
#define BAND_BUFFER_H

#include <cstdint>

#include "emu/vorple_common.h"

// Buffer times are unsigned 16.16 fixed point in output samples.
enum { BAND_BUFFER_ACCURACY = 16 };

// Sub-sample phases of an impulse: the top 6 fraction bits of a time.
enum { band_phase_bits = 6, band_res = 1 << band_phase_bits };

// A unit step at volume 1.0 adds about 2^30 to the buffer words; reading shifts by 14.
enum { band_sample_bits = 30, band_read_shift = 14 };

// The widest impulse spans 16 samples; every word array carries that plus 2 words of slack.
enum { band_widest_impulse = 16, band_buffer_extra = band_widest_impulse + 2 };

// Synth qualities: 12 for tones, 8 for noise and the DAC.
enum { band_med_quality = 8, band_good_quality = 12 };

// Largest buffer in samples, and the size used when no length is requested.
enum { band_max_length = 65453 };

typedef int32_t band_word_t;

// Treble response of a synth's impulse table.
struct band_eq_t {
    double treble;      // dB at rolloff_freq and above
    long rolloff_freq;  // Hz; 0 starts the rolloff at the beginning of the kernel
    long sample_rate;   // Hz
    long cutoff_freq;   // Hz; 0 derives it from the kernel width

    band_eq_t(double treble_db = 0.0)
        : treble(treble_db), rolloff_freq(0), sample_rate(44100), cutoff_freq(0) { }
    band_eq_t(double treble_db, long rolloff_hz, long sample_rate_hz, long cutoff_hz = 0)
        : treble(treble_db), rolloff_freq(rolloff_hz), sample_rate(sample_rate_hz), cutoff_freq(cutoff_hz) { }

    // Left half of the windowed kernel, count values ending just before its centre.
    void generate(float* out, int count) const;
};

class Band_Buffer {
public:
    Band_Buffer();
    ~Band_Buffer();
    Band_Buffer(const Band_Buffer&) = delete;
    Band_Buffer& operator=(const Band_Buffer&) = delete;

    // Sizes the buffer for msec milliseconds of output (0: the largest size) and clears it.
    vorple_err_t set_sample_rate(long rate, int msec);
    long sample_rate() const { return sample_rate_; }
    // Length in milliseconds that the size actually holds.
    int length() const { return length_; }
    int buffer_size() const { return buffer_size_; }

    void clock_rate(long rate);
    long clock_rate() const { return clock_rate_; }
    // Output samples per clock in 16.16 fixed point.
    int clock_rate_factor(long rate) const;

    // High-pass corner of the reader's integrator; 0 or less switches it practically off.
    void bass_freq(int freq);
    int bass_freq() const { return bass_freq_; }
    int bass_shift() const { return bass_shift_; }

    // Ends the current frame t clocks after its start; its samples become readable.
    void end_frame(int t);
    long samples_avail() const { return (long)(write_offset_ >> BAND_BUFFER_ACCURACY); }
    // Clocks needed from the frame start until count samples are available.
    long count_clocks(long count) const;
    // Drops count available samples without reading them or moving the pending tail.
    void remove_silence(long count);
    // Drops count available samples; the steps still pending move along.
    void remove_samples(long count);
    // Reads up to max samples; with stereo set they go to every other element of out.
    long read_samples(int16_t* out, long max, int stereo = 0);
    // Empties the buffer; with entire clear only the span in use is zeroed.
    void clear(int entire = 1);

    void set_modified() { modified_ = 1; }
    // Returns whether a synth wrote since the last call, and forgets it.
    int clear_modified()
    {
        int was = modified_;
        modified_ = 0;
        return was;
    }

    uint32_t resampled_time(int t) const { return (uint32_t)t * clock_factor_ + write_offset_; }
    long count_samples(int t) const
    {
        return (long)(resampled_time(t) >> BAND_BUFFER_ACCURACY) - (long)(write_offset_ >> BAND_BUFFER_ACCURACY);
    }
    // Adds count plain samples into the pending span, starting at the current frame.
    void mix_samples(const int16_t* in, long count);

protected:
    uint32_t clock_factor_;
    uint32_t write_offset_;
    band_word_t* buffer_;
    int buffer_size_;

private:
    int read_accum_;
    int bass_shift_;
    long sample_rate_;
    long clock_rate_;
    int bass_freq_;
    int length_;
    int modified_;

    friend class Band_Reader;
    friend class Band_Synth_;
    template <int quality, int range>
    friend class Band_Synth;
};

// A buffer for a voice that must write somewhere but is never heard.
class Silent_Band_Buffer : public Band_Buffer {
public:
    Silent_Band_Buffer();
    ~Silent_Band_Buffer();

private:
    band_word_t words_[band_buffer_extra + 1];
};

// The non-template core of a synth: volume and the impulse table it scales.
class Band_Synth_ {
public:
    Band_Synth_(int16_t* impulses, int width);

    void treble_eq(const band_eq_t& eq);
    void volume_unit(double unit);
    int impulses_size() const { return band_res / 2 * width + 1; }
    // Makes the impulses of every phase add up to exactly kernel_unit.
    void adjust_impulse();

    Band_Buffer* target_buf;
    int last_amp;
    int delta_factor;

private:
    double volume_unit_;
    int16_t* impulses;
    int width;
    int kernel_unit;
};

// Synth without an impulse table; offered for voices that need no treble filter.
class Band_Synth_Fast_ {
public:
    Band_Synth_Fast_() : target_buf(nullptr), last_amp(0), delta_factor(0) { }
    void volume_unit(double unit);

    Band_Buffer* target_buf;
    int last_amp;
    int delta_factor;
};

// Adds band-limited steps into a buffer. quality is the impulse width in samples;
// range the largest amplitude the caller passes in a step (volume is per unit of it).
template <int quality, int range>
class Band_Synth {
public:
    Band_Synth() : impl(impulses, quality), impulses() { }

    void output(Band_Buffer* buf)
    {
        impl.target_buf = buf;
        impl.last_amp = 0;
    }
    Band_Buffer* output() const { return impl.target_buf; }
    void volume(double v) { impl.volume_unit(v * (1.0 / (range < 0 ? -range : range))); }
    void treble_eq(const band_eq_t& eq) { impl.treble_eq(eq); }

    // A step of delta at clock t from the start of buf's current frame.
    void offset(int t, int delta, Band_Buffer* buf) const
    {
        offset_resampled((uint32_t)t * buf->clock_factor_ + buf->write_offset_, delta, buf);
    }
    void offset_inline(int t, int delta, Band_Buffer* buf) const { offset(t, delta, buf); }
    void offset_resampled(uint32_t time, int delta, Band_Buffer* buf) const;

private:
    enum { half = quality / 2 };
    static_assert(quality > 0 && quality <= band_widest_impulse && quality % 2 == 0, "impulse width");

    Band_Synth_ impl;
    int16_t impulses[band_res * half + 1];
};

template <int quality, int range>
inline void Band_Synth<quality, range>::offset_resampled(uint32_t time, int delta, Band_Buffer* buf) const
{
    assert((time >> BAND_BUFFER_ACCURACY) < (uint32_t)buf->buffer_size_);
    // The buffer arithmetic is 32-bit and wraps by design; unsigned keeps that defined.
    uint32_t d = (uint32_t)delta * (uint32_t)impl.delta_factor;
    uint32_t* out = reinterpret_cast<uint32_t*>(buf->buffer_) + (time >> BAND_BUFFER_ACCURACY);
    int phase = (int)(time >> (BAND_BUFFER_ACCURACY - band_phase_bits)) & (band_res - 1);

    // The table holds the left half of the impulse; the right half reads it backwards.
    const int16_t* fwd = impulses + band_res - phase;
    for (int i = 0; i < half; i++)
        out[band_widest_impulse / 2 - half + i] += (uint32_t)(int32_t)fwd[band_res * i] * d;
    const int16_t* rev = impulses + phase;
    for (int i = 0; i < half; i++)
        out[band_widest_impulse / 2 + i] += (uint32_t)(int32_t)rev[band_res * (half - 1 - i)] * d;
}

// Reads a buffer sample by sample through the same integrator as read_samples.
class Band_Reader {
public:
    int begin(Band_Buffer& buf)
    {
        buf_pos = buf.buffer_;
        accum = buf.read_accum_;
        return buf.bass_shift_;
    }
    int read() const { return accum >> band_read_shift; }
    void next(int bass_shift)
    {
        accum = (int)((uint32_t)accum + (uint32_t)*buf_pos++ - (uint32_t)(accum >> bass_shift));
    }
    void end(Band_Buffer& buf) { buf.read_accum_ = accum; }

private:
    const band_word_t* buf_pos = nullptr;
    int accum = 0;
};

#endif

// Brings the FM chips' stereo output (1.5 x the output rate) to the output rate with a
// polyphase windowed-sinc filter, and mixes the band-limited PSG/AY/DAC buffer into it.
#ifndef DUAL_RESAMPLER_H
#define DUAL_RESAMPLER_H

#include "emu/vorple_common.h"

#include <cstdint>

class Band_Buffer;

class Fir_Resampler_ {
public:
    typedef short sample_t;

    Fir_Resampler_(int taps, sample_t* impulses);
    Fir_Resampler_(const Fir_Resampler_&) = delete;
    Fir_Resampler_& operator=(const Fir_Resampler_&) = delete;

    // Builds the filters for ratio input pairs per output pair; returns the ratio in use.
    double time_ratio(double ratio, double rolloff = 0.99, double gain = 1.0);
    double ratio() const { return ratio_; }

    // Room for n interleaved input samples behind the history.
    vorple_err_t buffer_size(int n);
    void clear();

    // Where the next input samples go, and how many have been written since the history.
    sample_t* buffer() { return write_pos; }
    int written() const;
    void write(long n);

    // Resamples as many stereo pairs as the input allows, at most count / 2; returns the
    // samples written to out.
    int read(sample_t* out, int count);

    // Input samples still to be written before read can deliver n more samples.
    int input_needed(long n) const;
    // Output samples that n written input samples yield.
    int avail_(long n) const;
    // Drops up to n buffered input samples beyond the filter's history; returns how many.
    long skip_input(long n);

    int phase_count() const { return phase_count_; }
    int input_step() const { return input_step_; }
    uint32_t skip_mask() const { return skip_mask_; }
    int taps() const { return taps_; }
    long input_capacity() const { return (long)buf.size(); }
    sample_t impulse(int phase, int tap) const { return impulses_[phase * taps_ + tap]; }

private:
    vorple_vector<sample_t> buf;
    sample_t* write_pos = nullptr;
    int phase_count_ = 1;
    int phase_ = 0;
    int taps_;
    int history_size;
    uint32_t skip_mask_ = 0; // bit i: after phase i the input moves one extra pair
    int input_step_ = 2; // interleaved input samples per output pair
    double ratio_ = 1.0;
    sample_t* impulses_;
};

template <int width>
class Fir_Resampler : public Fir_Resampler_ {
public:
    enum { max_phases = 32 };
    Fir_Resampler()
        : Fir_Resampler_(width, impulses)
        , impulses()
    {
    }

private:
    sample_t impulses[max_phases * width];
};

// Samples here are plain short: an emulator derives from this and from Music_Emu, and a
// second sample_t would make that name ambiguous in it.
class Dual_Resampler {
public:
    Dual_Resampler() = default;
    virtual ~Dual_Resampler() = default;
    Dual_Resampler(const Dual_Resampler&) = delete;
    Dual_Resampler& operator=(const Dual_Resampler&) = delete;

    void setup(double ratio, double rolloff, double gain);
    // Sizes the buffers for frames of pairs output pairs.
    vorple_err_t reset(int pairs);
    void resize(int pairs);
    void clear();
    // Delivers count interleaved samples: FM frames resampled, band_buf mixed into both sides.
    void dual_play(long count, short* out, Band_Buffer& band_buf);

    int sample_buf_size() const { return sample_buf_size_; }
    int fm_frame_size() const { return fm_frame_size_; }
    int resampler_size() const { return resampler_size_; }
    long sample_buf_capacity() const { return (long)sample_buf.size(); }
    const Fir_Resampler_& resampler() const { return resampler_; }

protected:
    // Runs the chips for one frame of band_end_time clocks and writes FM samples (up to
    // sample_count and a pair more) to buf; returns the samples written.
    virtual int play_frame(int band_end_time, int sample_count, short* buf) = 0;

private:
    void play_frame_(Band_Buffer& band_buf, short* out);
    void mix_samples(Band_Buffer& band_buf, short* out);

    vorple_vector<short> sample_buf;
    int sample_buf_size_ = 0; // output samples per frame
    int fm_frame_size_ = 0; // FM samples wanted per frame
    int sample_buf_pos = 0; // samples of sample_buf already delivered
    int resampler_size_ = 0;
    Fir_Resampler<12> resampler_;
};

#endif

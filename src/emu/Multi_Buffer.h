// Output buffer of an emulator: a set of band-limited buffers that voices draw into, mixed
// down to interleaved 16-bit stereo when read.
#ifndef MULTI_BUFFER_H
#define MULTI_BUFFER_H

#include "emu/Band_Buffer.h"
#include "emu/vorple_common.h"

class Multi_Buffer {
public:
    typedef short sample_t;

    // The buffers one voice draws into: all three set, or none.
    struct channel_t {
        Band_Buffer* center;
        Band_Buffer* left;
        Band_Buffer* right;
    };

    explicit Multi_Buffer(int output_channels)
        : output_channels_(output_channels)
    {
    }
    virtual ~Multi_Buffer() = default;
    Multi_Buffer(const Multi_Buffer&) = delete;
    Multi_Buffer& operator=(const Multi_Buffer&) = delete;

    // How many voices will ask for channels.
    virtual vorple_err_t set_channel_count(int) { return nullptr; }
    virtual channel_t channel(int index, int type) = 0;
    virtual vorple_err_t set_sample_rate(long rate, int msec)
    {
        sample_rate_ = rate;
        length_ = msec;
        return nullptr;
    }
    virtual void clock_rate(long rate) = 0;
    virtual void bass_freq(int hz) = 0;
    virtual void clear() = 0;
    virtual void end_frame(int time) = 0;
    // Writes up to count interleaved samples; returns how many.
    virtual long read_samples(sample_t* out, long count) = 0;
    // Samples ready to read, both channels counted.
    virtual long samples_avail() const = 0;

    // Bumped whenever a kind changes which buffers its channels name, so that the emulator
    // routes its voices afresh.
    void channels_changed() { ++channels_changed_count_; }
    int channels_changed_count() const { return channels_changed_count_; }
    long sample_rate() const { return sample_rate_; }
    int length() const { return length_; }
    int output_channels() const { return output_channels_; }

protected:
    // Reads pairs samples of one buffer into both sides of out, saturating to 16 bits.
    static void mix_mono(Band_Buffer& center, sample_t* out, long pairs);

private:
    int channels_changed_count_ = 1;
    long sample_rate_ = 0;
    int length_ = 0;
    const int output_channels_;
};

// Draws nowhere and yields nothing.
class Silent_Buffer : public Multi_Buffer {
public:
    Silent_Buffer();
    channel_t channel(int index, int type) override;
    void clock_rate(long) override {}
    void bass_freq(int) override {}
    void clear() override {}
    void end_frame(int) override {}
    long read_samples(sample_t*, long) override { return 0; }
    long samples_avail() const override { return 0; }
};

// One buffer that every voice draws into; reads mono samples.
class Mono_Buffer : public Multi_Buffer {
public:
    Mono_Buffer();
    Band_Buffer* center() { return &buf; }
    channel_t channel(int index, int type) override;
    vorple_err_t set_sample_rate(long rate, int msec) override;
    void clock_rate(long rate) override { buf.clock_rate(rate); }
    void bass_freq(int hz) override { buf.bass_freq(hz); }
    void clear() override { buf.clear(); }
    void end_frame(int time) override { buf.end_frame(time); }
    long read_samples(sample_t* out, long count) override { return buf.read_samples(out, count); }
    long samples_avail() const override { return buf.samples_avail(); }

private:
    Band_Buffer buf;
};

// Center, left and right buffers mixed to stereo; while only the center has sounded for two
// frames it mixes in mono and drops the side buffers' samples as silence.
class Stereo_Buffer : public Multi_Buffer {
public:
    Stereo_Buffer();
    Band_Buffer* center() { return &bufs[0]; }
    Band_Buffer* left() { return &bufs[1]; }
    Band_Buffer* right() { return &bufs[2]; }
    channel_t channel(int index, int type) override;
    vorple_err_t set_sample_rate(long rate, int msec) override;
    void clock_rate(long rate) override;
    void bass_freq(int hz) override;
    void clear() override;
    void end_frame(int time) override;
    long read_samples(sample_t* out, long count) override;
    long samples_avail() const override { return bufs[0].samples_avail() * 2; }

private:
    void mix_stereo(sample_t* out, long pairs);
    void mix_stereo_no_center(sample_t* out, long pairs);

    Band_Buffer bufs[3];
    int modified_mask = 0; // bit 0 center, 1 left, 2 right
    int last_modified_mask = 0;
};

#endif

// Output buffer of an emulator: a set of band-limited buffers that voices draw into, mixed
// down to interleaved 16-bit stereo when read.
#ifndef MULTI_BUFFER_H
#define MULTI_BUFFER_H

#include "emu/vorple_common.h"

class Band_Buffer;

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

private:
    int channels_changed_count_ = 1;
    long sample_rate_ = 0;
    int length_ = 0;
    const int output_channels_;
};

#endif

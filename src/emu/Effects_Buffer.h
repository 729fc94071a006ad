// Output buffer of seven band-limited buffers: a plain center/left/right mixer that falls back
// to mono while the sides are silent, and, with a stereo depth above 0, two panned voice
// groups with echo and reverb.
#ifndef EFFECTS_BUFFER_H
#define EFFECTS_BUFFER_H

#include "emu/Multi_Buffer.h"

class Effects_Buffer : public Multi_Buffer {
public:
    struct config_t {
        double pan_first; // -1 left, 0 center, +1 right
        double pan_second;
        double echo_delay_ms;
        double echo_amount; // 0 ... 1
        double reverb_delay_ms;
        double delay_spread_ms; // left and right delays differ by this much
        double reverb_amount; // 0 ... 1
        bool effects_on; // false selects the plain mixer
    };
    struct levels_t {
        long left;
        long right;
    };
    struct offsets_t {
        int left;
        int right;
    };

    static constexpr int reverb_size = 16384; // samples, interleaved left/right
    static constexpr int echo_size = 4096; // samples, mono

    explicit Effects_Buffer(bool center_only = false);

    // 0 switches the effects off; above 0 pans the groups apart and adds echo and reverb.
    void set_depth(double depth);
    virtual void config(const config_t& c);
    const config_t& configuration() const { return cfg; }
    static config_t default_config();

    channel_t channel(int index, int type) override;
    vorple_err_t set_sample_rate(long rate, int msec) override;
    void clock_rate(long rate) override;
    void bass_freq(int hz) override;
    void clear() override;
    void end_frame(int time) override;
    long read_samples(sample_t* out, long count) override;
    long samples_avail() const override { return bufs[0].samples_avail() * 2; }

    Band_Buffer* buffer(int i) { return &bufs[i]; }
    int buffer_count() const { return buf_count; }
    levels_t pan_first_levels() const { return pan_first_levels_; }
    levels_t pan_second_levels() const { return pan_second_levels_; }
    offsets_t reverb_offsets() const { return reverb_offsets_; }
    offsets_t echo_offsets() const { return echo_offsets_; }
    long reverb_gain() const { return reverb_gain_; }
    long echo_gain() const { return echo_gain_; }

private:
    void mix_stereo(sample_t* out, long pairs);
    void mix_effects(sample_t* out, long pairs, bool sides);

    Band_Buffer bufs[7];
    channel_t chans[3];
    config_t cfg;
    long stereo_countdown = 0; // samples per channel still to mix in stereo
    long effect_countdown = 0; // samples per channel still to mix with effects
    int buf_count;
    bool effect_was_on = false;
    vorple_vector<sample_t> reverb_ring;
    vorple_vector<sample_t> echo_ring;
    int reverb_index = 0;
    int echo_index = 0;
    levels_t pan_first_levels_ = {0x8000, 0x8000};
    levels_t pan_second_levels_ = {0x8000, 0x8000};
    offsets_t echo_offsets_ = {0, 0};
    long echo_gain_ = 0;
    offsets_t reverb_offsets_ = {0, 0};
    long reverb_gain_ = 0;
};

#endif

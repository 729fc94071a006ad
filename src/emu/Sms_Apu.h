// SN76489 programmable sound generator: three square channels, one noise channel and the
// Game Gear stereo register, rendered as band-limited steps.
#ifndef SMS_APU_H
#define SMS_APU_H

#include "emu/Band_Buffer.h"

// What every channel has: its routing and its attenuator.
struct Sms_Osc {
    Band_Buffer* outputs[4]; // 0 none, 1 right, 2 left, 3 centre
    Band_Buffer* output;
    int output_select;
    int delay;    // clocks until the next transition, carried over frames
    int last_amp; // amplitude last sent to the buffer
    int volume;   // 0..64

    Sms_Osc();
    void reset();
};

struct Sms_Square : Sms_Osc {
    typedef Band_Synth<band_good_quality, 1> Synth;

    int period; // clocks between flips: the 10-bit tone register x 16
    int phase;
    const Synth* synth;

    Sms_Square();
    void reset();
    void run(int time, int end_time);
};

struct Sms_Noise : Sms_Osc {
    typedef Band_Synth<band_med_quality, 1> Synth;

    const int* period_ptr; // a fixed shift period, or the third square's period
    int shifter;
    int feedback;
    Synth synth;

    Sms_Noise();
    void reset();
    void run(int time, int end_time);
};

class Sms_Apu {
public:
    enum { osc_count = 4 };

    Sms_Apu();
    Sms_Apu(const Sms_Apu&) = delete;
    Sms_Apu& operator=(const Sms_Apu&) = delete;

    void volume(double v);
    void treble_eq(const band_eq_t& eq);

    // Routes channel index (0..2 squares, 3 noise) to three buffers, or nowhere when all are null.
    void osc_output(int index, Band_Buffer* center, Band_Buffer* left, Band_Buffer* right);
    void output(Band_Buffer* center, Band_Buffer* left, Band_Buffer* right);
    void output(Band_Buffer* mono);

    // Feedback taps and shift register width of the noise; 0 for either selects the
    // Master System's (taps 0 and 3, 16 bits).
    void reset(unsigned feedback = 0, int noise_width = 0);

    // Times are PSG clocks from the start of the current frame.
    void write_data(int time, int data);
    void write_ggstereo(int time, int data);
    void run_until(int end_time);
    // Ends the frame; writes already past its end are kept for the next one.
    void end_frame(int end_time);

private:
    Sms_Osc* oscs[osc_count];
    Sms_Square squares[3];
    Sms_Square::Synth square_synth;
    int last_time;
    int latch;
    Sms_Noise noise;
    int white_feedback;
    int periodic_feedback;
};

#endif

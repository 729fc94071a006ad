// YM2612 (OPN2) FM synthesizer: six four-operator channels, LFO, timers with CSM,
// channel-3 special mode, SSG-type envelopes and the DAC-enable bit.
#ifndef YM2612_EMU_H
#define YM2612_EMU_H

#include "emu/vorple_common.h"

struct Ym2612_Impl;

class Ym2612_Emu {
public:
    Ym2612_Emu() = default;
    ~Ym2612_Emu();
    Ym2612_Emu(const Ym2612_Emu&) = delete;
    Ym2612_Emu& operator=(const Ym2612_Emu&) = delete;

    // Output rate in stereo pairs per second and the chip clock, both in Hz. Builds the
    // rate-dependent tables and resets the chip. A rejected rate leaves everything as it was.
    vorple_err_t set_rate(double sample_rate, double clock_rate);

    // Returns the chip to its power-on state; the mute mask stays.
    void reset();

    // Bit n silences channel n + 1.
    void mute_voices(int mask);

    // Port 0: channels 1-3 and the global registers. Port 1: channels 4-6.
    void write0(int addr, int data);
    void write1(int addr, int data);

    // Adds pair_count stereo pairs (left, right) to out, saturating at the 16-bit range.
    void run(int pair_count, short* out);

private:
    Ym2612_Impl* core = nullptr;
};

#endif

// AY-3-8910 (the SSG): three square channels, one shared noise generator, a mixer and an
// envelope generator with 16 shapes, rendered as band-limited steps.
#ifndef AY_APU_H
#define AY_APU_H

#include <cstdint>

#include "emu/Band_Buffer.h"

class Ay_Apu {
public:
    enum { osc_count = 3, reg_count = 16 };

    Ay_Apu();
    Ay_Apu(const Ay_Apu&) = delete;
    Ay_Apu& operator=(const Ay_Apu&) = delete;

    void reset();

    // Times are clocks of the PSG (twice the AY's own clock) from the start of the frame.
    // Registers 16 and above do not exist on the chip; writes to them are ignored.
    void write(int time, int addr, int data);
    void run_until(int end_time);
    // Ends the frame; writes already past its end are kept for the next one.
    void end_frame(int time);

    void osc_output(int index, Band_Buffer* buf);
    void output(Band_Buffer* buf);
    void volume(double v);
    void treble_eq(const band_eq_t& eq);

private:
    struct osc_t {
        int period; // clocks between flips: the 12-bit tone period x 16
        int delay;
        int16_t last_amp;
        int16_t phase;
        Band_Buffer* output;
    };

    void write_data_(int addr, int data);

    osc_t oscs[osc_count];
    int last_time;
    uint8_t regs[reg_count];

    struct {
        int delay;
        uint32_t lfsr;
    } noise;

    struct {
        int delay; // 0: restart at the next run
        const uint8_t* wave; // end of the current shape's row
        int pos; // -48 .. -1 from the row's end
        uint8_t modes[8][48];
    } env;

    Band_Synth<band_good_quality, 1> synth;
};

#endif

/*
 * Turns timed register writes into steps of amplitude in output buffers, for three square waves
 * and one noise channel. A write first runs the channels up to its own time and only then changes
 * a register, so times within a frame must not go backwards. Each channel keeps the level it last
 * left in its buffer and the clocks until its next flip or shift, so a run can stop anywhere and
 * the next continues from there. Ending a frame moves the time base, and the next frame counts
 * from 0.
 */
#include "emu/Sms_Apu.h"

namespace {

// Attenuator steps of about 2 dB; 15 is off.
const unsigned char kVolumes[16] = {64, 50, 39, 31, 24, 19, 15, 12, 9, 7, 5, 4, 3, 2, 1, 0};

// Noise modes 0-2 shift every 2 x these many clocks (clock / 512, / 1024, / 2048).
const int kNoisePeriods[3] = {0x100, 0x200, 0x400};

// A tone register of 8 or less flips faster than anyone hears; it is not rendered.
const int kInaudiblePeriod = 128;

// Both synths: 64 is the loudest channel amplitude.
const double kVolumeUnit = 0.85 / 512;

// The shift register is 16 bits wide; a wider setting from a file is taken as 16.
const int kMaxNoiseWidth = 16;

} // namespace

Sms_Osc::Sms_Osc()
{
    for (Band_Buffer*& out : outputs)
        out = nullptr;
    output = nullptr;
    output_select = 3;
    delay = 0;
    last_amp = 0;
    volume = 0;
}

void Sms_Osc::reset()
{
    delay = 0;
    last_amp = 0;
    volume = 0;
    output_select = 3;
    output = outputs[3];
}

Sms_Square::Sms_Square() : period(0), phase(0), synth(nullptr) { }

void Sms_Square::reset()
{
    period = 0;
    phase = 0;
    Sms_Osc::reset();
}

// Only changes of level go to the synth, so last_amp must match what the buffer holds. With period
// 200 and delay 0, a run from 0 to 500 flips at 0, 200 and 400 and leaves a delay of 100.
void Sms_Square::run(int time, int end_time)
{
    if (!volume || period <= kInaudiblePeriod) {
        if (last_amp) {
            synth->offset(time, -last_amp, output);
            last_amp = 0;
        }
        time += delay;
        // A zero period has no flips to count and would divide by zero below.
        if (!period) {
            time = end_time;
        } else if (time < end_time) {
            // Keep the phase counting so the tone resumes where the chip would be.
            int count = (end_time - time + period - 1) / period;
            // The count rounds up, as the audible loop would: period 100 over 250 clocks gives 349
            // / 100 = 3 flips, so the phase inverts and delay becomes 50.
            phase = (phase + count) & 1;
            time += count * period;
        }
    } else {
        int amp = phase ? volume : -volume;
        int delta = amp - last_amp;
        if (delta) {
            last_amp = amp;
            // A new volume takes effect at the start of the run, not at the next flip: 64 to 50 in
            // the high half sends -14.
            synth->offset(time, delta, output);
        }

        time += delay;
        if (time < end_time) {
            Band_Buffer* const out = output;
            // A flip crosses from one polarity to the other, hence twice the amplitude.
            delta = amp * 2;
            do {
                delta = -delta;
                synth->offset(time, delta, out);
                time += period;
            } while (time < end_time);
            // Every flip toggles the phase; the count's parity settles it.
            phase = delta > 0;
            last_amp = phase ? volume : -volume;
        }
    }
    delay = time - end_time;
}

Sms_Noise::Sms_Noise() : period_ptr(&kNoisePeriods[0]), shifter(0x8000), feedback(0x9000) { }

void Sms_Noise::reset()
{
    period_ptr = &kNoisePeriods[0];
    shifter = 0x8000;
    feedback = 0x9000;
    Sms_Osc::reset();
}

void Sms_Noise::run(int time, int end_time)
{
    int amp = (shifter & 1) ? -volume : volume;
    int delta = amp - last_amp;
    if (delta) {
        last_amp = amp;
        synth.offset(time, delta, output);
    }

    time += delay;
    if (!volume)
        time = end_time; // a silent channel does not shift

    if (time < end_time) {
        Band_Buffer* const out = output;
        int period = *period_ptr * 2;
        // The pointer may refer to the third tone's period, which can be 0; the loop would then
        // never advance.
        if (!period)
            period = 16;
        delta = amp * 2;
        do {
            // The output is bit 0; after the shift it is bit 1, so it flips when they differ.
            int changed = (shifter + 1) & 2;
            // The negated bit is a mask of all ones when a 1 drops out. With feedback 0x8000 a
            // lone 1 comes round every 16 shifts.
            shifter = (shifter >> 1) ^ (feedback & -(shifter & 1));
            if (changed) {
                delta = -delta;
                synth.offset(time, delta, out);
            }
            time += period;
        } while (time < end_time);
        last_amp = delta >> 1;
    }
    delay = time - end_time;
}

Sms_Apu::Sms_Apu() : last_time(0), latch(0), white_feedback(0), periodic_feedback(0)
{
    for (int i = 0; i < 3; i++) {
        squares[i].synth = &square_synth;
        oscs[i] = &squares[i];
    }
    oscs[3] = &noise;
    volume(1.0);
    reset(0, 0);
}

void Sms_Apu::volume(double v)
{
    v *= kVolumeUnit;
    square_synth.volume(v);
    noise.synth.volume(v);
}

void Sms_Apu::treble_eq(const band_eq_t& eq)
{
    square_synth.treble_eq(eq);
    noise.synth.treble_eq(eq);
}

void Sms_Apu::osc_output(int index, Band_Buffer* center, Band_Buffer* left, Band_Buffer* right)
{
    assert((unsigned)index < osc_count);
    assert((center && left && right) || (!center && !left && !right));
    Sms_Osc& osc = *oscs[index];
    osc.outputs[1] = right;
    osc.outputs[2] = left;
    osc.outputs[3] = center;
    osc.output = osc.outputs[osc.output_select];
}

void Sms_Apu::output(Band_Buffer* center, Band_Buffer* left, Band_Buffer* right)
{
    for (int i = 0; i < osc_count; i++)
        osc_output(i, center, left, right);
}

void Sms_Apu::output(Band_Buffer* mono)
{
    output(mono, mono, mono);
}

// Zero arguments select the default taps: 0x0009 has bits 0 and 3 set, which reversed over 16 bits
// give 0x9000.
void Sms_Apu::reset(unsigned feedback, int noise_width)
{
    last_time = 0;
    latch = 0;

    if (!feedback || noise_width <= 0) {
        feedback = 0x0009;
        noise_width = 16;
    }
    if (noise_width > kMaxNoiseWidth)
        noise_width = kMaxNoiseWidth;
    periodic_feedback = 1 << (noise_width - 1);
    // The taps are given from bit 0 up; the register shifts right, so they enter reversed.
    white_feedback = 0;
    for (int i = 0; i < noise_width; i++) {
        if (feedback >> i & 1)
            white_feedback |= 1 << (noise_width - 1 - i);
    }

    for (Sms_Square& sq : squares)
        sq.reset();
    noise.reset();
}

void Sms_Apu::run_until(int end_time)
{
    assert(end_time >= last_time);
    if (end_time > last_time) {
        for (int i = 0; i < osc_count; i++) {
            Sms_Osc& osc = *oscs[i];
            // A channel with no buffer is not run, so its phase and delay stand still.
            if (!osc.output)
                continue;
            osc.output->set_modified();
            if (i < 3)
                squares[i].run(last_time, end_time);
            else
                noise.run(last_time, end_time);
        }
        last_time = end_time;
    }
}

void Sms_Apu::write_ggstereo(int time, int data)
{
    assert((unsigned)data <= 0xFF);
    run_until(time);

    for (int i = 0; i < osc_count; i++) {
        Sms_Osc& osc = *oscs[i];
        int flags = data >> i;
        Band_Buffer* old_output = osc.output;
        // Bit i of data is right and bit i + 4 is left, giving an index into outputs: 0 none, 1
        // right, 2 left, 3 center. For channel 0, 0x10 gives 2.
        osc.output_select = (flags >> 3 & 2) | (flags & 1);
        osc.output = osc.outputs[osc.output_select];
        // Take the held level back out of the buffer it was left in, or it clicks.
        if (osc.output != old_output && osc.last_amp) {
            if (old_output) {
                old_output->set_modified();
                square_synth.offset(time, -osc.last_amp, old_output);
            }
            osc.last_amp = 0;
        }
    }
}

// A byte with bit 7 set picks the register: bits 5-6 the channel, bit 4 its volume. Bytes without
// it go to the register last picked. Tone periods are held times 16: 0x8E then 0x0F gives 0x0FE0,
// or 254 x 16 clocks between flips.
void Sms_Apu::write_data(int time, int data)
{
    assert((unsigned)data <= 0xFF);
    run_until(time);

    if (data & 0x80)
        latch = data;

    int index = (latch >> 5) & 3;
    if (latch & 0x10) {
        oscs[index]->volume = kVolumes[data & 15];
    } else if (index < 3) {
        Sms_Square& sq = squares[index];
        if (data & 0x80)
            sq.period = (sq.period & 0xFF00) | ((data << 4) & 0x00FF);
        else
            sq.period = (sq.period & 0x00FF) | ((data << 8) & 0x3F00);
    } else {
        int select = data & 3;
        if (select < 3)
            noise.period_ptr = &kNoisePeriods[select];
        else
            noise.period_ptr = &squares[2].period;
        noise.feedback = (data & 0x04) ? white_feedback : periodic_feedback;
        noise.shifter = 0x8000;
    }
}

void Sms_Apu::end_frame(int end_time)
{
    if (end_time > last_time)
        run_until(end_time);
    assert(last_time >= end_time);
    // Delays are relative to last_time, so they need no adjustment; time already run past the
    // frame's end carries over.
    last_time -= end_time;
}

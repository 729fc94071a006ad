#include "emu/Ay_Apu.h"

namespace {

// Output level of the 16 volume steps, about 3 dB apart.
const uint8_t kAmpTable[16] = {0, 2, 3, 4, 6, 8, 11, 16, 23, 32, 45, 64, 90, 128, 180, 255};

// Shapes 8-15: three 16-step segments, two bits each, lowest first.
// 0 stays at 0, 1 falls from 15, 2 rises from 0, 3 stays at 15.
const uint8_t kShapeSegments[8] = {0x15, 0x01, 0x19, 0x3D, 0x2A, 0x3E, 0x26, 0x02};

enum { kToneOff = 0x01, kNoiseOff = 0x08 };

// The chip runs at half the PSG clock and counts tone periods in 8 of its clocks per flip:
// 16 PSG clocks. Noise and envelope steps take twice that.
const int kPeriodFactor = 16;
const int kNoisePeriodFactor = kPeriodFactor * 2;
const int kEnvPeriodFactor = kPeriodFactor * 2;

// 17-bit noise register: taps at bits 0 and 3, fed back from the top.
const uint32_t kNoiseFeedback = 0x12000;

// Each channel is a third of the mix; 255 is the loudest level.
const double kVolumeUnit = 0.7 / 3 / 255;

const int kShapeSteps = 48;

} // namespace

Ay_Apu::Ay_Apu()
{
    for (int m = 0; m < 8; m++) {
        uint8_t* out = env.modes[m];
        int flags = kShapeSegments[m];
        for (int seg = 0; seg < 3; seg++) {
            int kind = flags & 3;
            flags >>= 2;
            for (int step = 0; step < 16; step++) {
                int level = 0;
                switch (kind) {
                case 1: level = 15 - step; break;
                case 2: level = step; break;
                case 3: level = 15; break;
                default: break;
                }
                *out++ = kAmpTable[level];
            }
        }
    }
    for (osc_t& osc : oscs)
        osc.output = nullptr;
    volume(1.0);
    reset();
}

void Ay_Apu::reset()
{
    last_time = 0;
    noise.delay = 0;
    noise.lfsr = 1;
    for (osc_t& osc : oscs) {
        osc.period = kPeriodFactor;
        osc.delay = 0;
        osc.last_amp = 0;
        osc.phase = 0;
    }
    for (uint8_t& r : regs)
        r = 0;
    regs[7] = 0xFF; // everything off
    write_data_(13, 0);
}

void Ay_Apu::volume(double v)
{
    synth.volume(v * kVolumeUnit);
}

void Ay_Apu::treble_eq(const band_eq_t& eq)
{
    synth.treble_eq(eq);
}

void Ay_Apu::osc_output(int index, Band_Buffer* buf)
{
    assert((unsigned)index < osc_count);
    oscs[index].output = buf;
}

void Ay_Apu::output(Band_Buffer* buf)
{
    for (int i = 0; i < osc_count; i++)
        osc_output(i, buf);
}

void Ay_Apu::write(int time, int addr, int data)
{
    run_until(time);
    if ((unsigned)addr < reg_count)
        write_data_(addr, data & 0xFF);
}

void Ay_Apu::write_data_(int addr, int data)
{
    assert((unsigned)addr < reg_count);

    if (addr == 13) {
        // The shape has four bits; those without "continue" decay or attack once, then
        // stay silent, which shapes 9 and 15 do too.
        data &= 0x0F;
        if (!(data & 8))
            data = (data & 4) ? 15 : 9;
        env.wave = env.modes[data - 8] + kShapeSteps;
        env.pos = -kShapeSteps;
        env.delay = 0; // restart
    }
    regs[addr] = (uint8_t)data;

    if (addr < 6) {
        int i = addr >> 1;
        int period = ((regs[i * 2 + 1] & 0x0F) * 256 + regs[i * 2]) * kPeriodFactor;
        if (!period)
            period = kPeriodFactor;
        // The running count keeps going: what is left of it changes with the period.
        osc_t& osc = oscs[i];
        int delay = osc.delay + period - osc.period;
        osc.delay = delay < 0 ? 0 : delay;
        osc.period = period;
    }
}

void Ay_Apu::run_until(const int final_end_time)
{
    assert(final_end_time >= last_time);

    int noise_period = (regs[6] & 0x1F) * kNoisePeriodFactor;
    if (!noise_period)
        noise_period = kNoisePeriodFactor;
    int env_step = (regs[12] * 256 + regs[11]) * kEnvPeriodFactor;
    if (!env_step)
        env_step = kEnvPeriodFactor;
    if (!env.delay)
        env.delay = env_step;

    // Every channel hears the same noise from where the last run left it.
    const int noise_delay = noise.delay;
    const uint32_t noise_lfsr_start = noise.lfsr;

    for (int index = 0; index < osc_count; index++) {
        osc_t& osc = oscs[index];
        Band_Buffer* const osc_output = osc.output;
        if (!osc_output)
            continue;
        osc_output->set_modified();

        int osc_mode = regs[7] >> index;

        // A tone too high to hear sounds as its average: the level halved, no flips.
        int half_vol = 0;
        const int inaudible_period = (int)((unsigned long)(osc_output->clock_rate() + 0x4000) >> 15);
        if (!(osc_mode & kToneOff) && osc.period <= inaudible_period) {
            half_vol = 1;
            osc_mode |= kToneOff;
        }

        int start_time = last_time;
        int end_time = final_end_time;
        const int vol_mode = regs[8 + index];
        int volume = kAmpTable[vol_mode & 0x0F] >> half_vol;
        int osc_env_pos = env.pos;
        if (vol_mode & 0x10) {
            volume = env.wave[osc_env_pos] >> half_vol;
            if ((regs[13] & 1) && osc_env_pos >= -32) {
                // A holding shape past its first segment: the level stays.
                if (!volume)
                    osc_mode = kNoiseOff | kToneOff;
            } else {
                // The first envelope step ends the first span.
                end_time = start_time + env.delay;
                if (end_time >= final_end_time)
                    end_time = final_end_time;
            }
        } else if (!volume) {
            osc_mode = kNoiseOff | kToneOff;
        }

        // A switched-off tone still counts, so it comes back in phase.
        int time = start_time + osc.delay;
        if ((osc_mode & kToneOff) && time < final_end_time) {
            int count = (final_end_time - time + osc.period - 1) / osc.period;
            time += count * osc.period;
            osc.phase ^= count & 1;
        }

        int ntime = final_end_time;
        uint32_t noise_lfsr = 1;
        if (!(osc_mode & kNoiseOff)) {
            ntime = start_time + noise_delay;
            noise_lfsr = noise_lfsr_start;
        }

        for (;;) {
            // The output is high while both the tone and the noise (each or its "off") are.
            int amp = 0;
            if ((osc_mode | osc.phase) & 1 & ((osc_mode >> 3) | noise_lfsr))
                amp = volume;
            {
                int delta = amp - osc.last_amp;
                if (delta) {
                    osc.last_amp = (int16_t)amp;
                    synth.offset(start_time, delta, osc_output);
                }
            }

            if (ntime < end_time || time < end_time) {
                int delta = amp * 2 - volume;
                const int delta_non_zero = delta != 0;
                int phase = osc.phase | (osc_mode & kToneOff);
                do {
                    // Noise shifts up to the next tone flip.
                    int end = end_time;
                    if (end > time)
                        end = time;
                    if (phase & delta_non_zero) {
                        while (ntime <= end) {
                            int changed = noise_lfsr + 1;
                            noise_lfsr = ((0u - (noise_lfsr & 1)) & kNoiseFeedback) ^ (noise_lfsr >> 1);
                            if (changed & 2) {
                                delta = -delta;
                                synth.offset(ntime, delta, osc_output);
                            }
                            ntime += noise_period;
                        }
                    } else {
                        // Not heard through this channel now: skip without shifting.
                        int remain = end - ntime;
                        if (remain >= 0)
                            ntime += noise_period * (remain / noise_period + 1);
                    }

                    // Tone flips up to the next noise shift.
                    end = end_time;
                    if (end > ntime)
                        end = ntime;
                    if ((noise_lfsr & 1) && delta_non_zero) {
                        while (time < end) {
                            delta = -delta;
                            synth.offset(time, delta, osc_output);
                            time += osc.period;
                        }
                        phase = delta > 0;
                    } else {
                        while (time < end) {
                            time += osc.period;
                            phase ^= 1;
                        }
                    }
                } while (time < end_time || ntime < end_time);

                osc.last_amp = (int16_t)((delta + volume) >> 1);
                if (!(osc_mode & kToneOff))
                    osc.phase = (int16_t)phase;
            }

            if (end_time >= final_end_time)
                break;

            // Next envelope step; after the first pass the last two segments repeat.
            if (++osc_env_pos >= 0)
                osc_env_pos -= 32;
            volume = env.wave[osc_env_pos] >> half_vol;
            start_time = end_time;
            end_time += env_step;
            if (end_time > final_end_time)
                end_time = final_end_time;
        }
        osc.delay = time - final_end_time;

        if (!(osc_mode & kNoiseOff)) {
            noise.delay = ntime - final_end_time;
            noise.lfsr = noise_lfsr;
        }
    }

    // The envelope moves on whether or not a channel listens to it.
    int remain = final_end_time - last_time - env.delay;
    if (remain >= 0) {
        int count = (remain + env_step) / env_step;
        env.pos += count;
        if (env.pos >= 0)
            env.pos = (env.pos & 31) - 32;
        remain -= count * env_step;
        assert(-remain <= env_step);
    }
    env.delay = -remain;
    assert(env.delay > 0);
    assert(env.pos < 0);

    last_time = final_end_time;
}

void Ay_Apu::end_frame(int time)
{
    if (time > last_time)
        run_until(time);
    assert(last_time >= time);
    last_time -= time;
}

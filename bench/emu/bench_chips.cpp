// Renders 60 s of a busy register stream on each sound chip alone and prints how many
// seconds of audio each renders per second of CPU. The last line sums it up:
//   chips: sn76489 <x> ay <x> ym2612 <x> ym2413 <x>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "emu/Ay_Apu.h"
#include "emu/Band_Buffer.h"
#include "emu/Sms_Apu.h"
#include "emu/Ym2413_Emu.h"
#include "emu/Ym2612_Emu.h"

namespace {

const long kOutputRate = 44100;
const double kFmRate = kOutputRate * 1.5; // the FM chips run at 1.5 x the output rate
const long kPsgClockHz = 3579545;
const double kYm2612ClockHz = 7670453;
const double kYm2413ClockHz = 3579545;
const int kSeconds = 60;
const int kFramesPerSecond = 60; // one stream tick
const int kSlices = 8;           // writes land at this many points of every frame

// Deterministic note choice, the same on every run.
struct Lcg {
    uint32_t state = 12345;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return (int)(next() % (uint32_t)n); }
};

double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Keeps the optimizer from dropping the rendering.
volatile long sink;

// Runs one PSG-clocked chip for kSeconds through a band buffer; `writes` gives the register
// writes of one slice of one frame at a clock time.
template <class Chip, class Writes>
double benchPsg(Chip& chip, Band_Buffer& buf, Writes writes)
{
    const int frameClocks = (int)(kPsgClockHz / kFramesPerSecond);
    std::vector<int16_t> out(buf.buffer_size());
    long samples = 0;
    long check = 0;
    double start = cpuSeconds();
    for (int frame = 0; frame < kSeconds * kFramesPerSecond; frame++) {
        for (int slice = 0; slice < kSlices; slice++)
            writes(frame, slice, frameClocks * slice / kSlices);
        chip.end_frame(frameClocks);
        buf.end_frame(frameClocks);
        long n = buf.read_samples(out.data(), (long)out.size());
        samples += n;
        check += out[n / 2];
    }
    double cpu = cpuSeconds() - start;
    sink = check;
    return (double)samples / kOutputRate / cpu;
}

double benchSn76489()
{
    Band_Buffer buf;
    if (buf.set_sample_rate(kOutputRate, 50))
        return 0.0;
    buf.clock_rate(kPsgClockHz);
    Sms_Apu apu;
    apu.output(&buf);
    apu.reset(0x0009, 16);
    Lcg rng;
    return benchPsg(apu, buf, [&](int frame, int slice, int time) {
        if (slice == 0) {
            for (int ch = 0; ch < 3; ch++) {
                int n = 60 + rng.below(900); // tone register
                apu.write_data(time, 0x80 | ch << 5 | (n & 0x0F));
                apu.write_data(time, (n >> 4) & 0x3F);
            }
            if (frame % 4 == 0)
                apu.write_data(time, 0xE0 | rng.below(8));
            if (frame % 30 == 0)
                apu.write_ggstereo(time, rng.below(256));
        }
        // A volume envelope on every channel, noise included.
        for (int ch = 0; ch < 4; ch++)
            apu.write_data(time + ch, 0x90 | ch << 5 | ((slice + ch) & 7));
    });
}

double benchAy()
{
    Band_Buffer buf;
    if (buf.set_sample_rate(kOutputRate, 50))
        return 0.0;
    buf.clock_rate(kPsgClockHz);
    Ay_Apu apu;
    apu.output(&buf);
    Lcg rng;
    return benchPsg(apu, buf, [&](int frame, int slice, int time) {
        if (slice == 0) {
            for (int ch = 0; ch < 3; ch++) {
                int tp = 30 + rng.below(1500);
                apu.write(time, ch * 2, tp & 0xFF);
                apu.write(time, ch * 2 + 1, tp >> 8);
            }
            apu.write(time, 6, rng.below(32));
            if (frame % 8 == 0)
                apu.write(time, 7, 0x38 ^ (1 << (3 + rng.below(3)))); // tones, one with noise
            if (frame % 16 == 0) {
                apu.write(time, 11, rng.below(256));
                apu.write(time, 12, rng.below(4));
                apu.write(time, 13, 8 + rng.below(8));
            }
        }
        // Channels A and B step their levels; C follows the envelope.
        apu.write(time, 8, 8 + ((slice + frame) & 7));
        apu.write(time, 9, 15 - (slice & 7));
        apu.write(time, 10, 0x10);
    });
}

// Runs one FM chip for kSeconds at the FM rate; writes come between the slices of a frame.
template <class Run, class Writes>
double benchFm(Run run, Writes writes)
{
    std::vector<short> out(2 * ((int)(kFmRate / kFramesPerSecond) + 2));
    long pairs = 0;
    long check = 0;
    double fmTime = 0.0;
    double start = cpuSeconds();
    for (int frame = 0; frame < kSeconds * kFramesPerSecond; frame++) {
        fmTime += kFmRate / kFramesPerSecond;
        int framePairs = (int)(fmTime - pairs);
        std::fill(out.begin(), out.end(), 0);
        int done = 0;
        for (int slice = 0; slice < kSlices; slice++) {
            writes(frame, slice);
            int until = framePairs * (slice + 1) / kSlices;
            run(until - done, out.data() + 2 * done);
            done = until;
        }
        pairs += framePairs;
        check += out[framePairs];
    }
    double cpu = cpuSeconds() - start;
    sink = check;
    return pairs / kFmRate / cpu;
}

double benchYm2612()
{
    Ym2612_Emu fm;
    if (fm.set_rate(kFmRate, kYm2612ClockHz))
        return 0.0;
    fm.reset();
    auto write = [&](int ch, int addr, int data) {
        if (ch < 3)
            fm.write0(addr + ch, data);
        else
            fm.write1(addr + ch - 3, data);
    };
    fm.write0(0x22, 0x0B); // LFO on
    for (int ch = 0; ch < 6; ch++) {
        write(ch, 0xB0, 0x28 | (ch + 2) % 8); // feedback 5, a different algorithm each
        write(ch, 0xB4, 0xC0 | 0x12);          // both sides, some LFO depth
        for (int slot = 0; slot < 16; slot += 4) {
            write(ch, 0x30 + slot, 0x01 + slot / 4);   // detune 0, multiple 1..4
            write(ch, 0x40 + slot, slot == 12 ? 0x08 : 0x20); // total level
            write(ch, 0x50 + slot, 0x1F);              // attack rate 31
            write(ch, 0x60 + slot, 0x85);              // AM on, decay 5
            write(ch, 0x70 + slot, 0x02);
            write(ch, 0x80 + slot, 0x26);
            write(ch, 0x90 + slot, 0x00);
        }
    }
    Lcg rng;
    return benchFm([&](int n, short* out) { fm.run(n, out); },
                   [&](int frame, int slice) {
                       if (slice != 0)
                           return;
                       for (int ch = 0; ch < 6; ch++) {
                           int fnum = 600 + rng.below(500);
                           int block = 2 + rng.below(4);
                           write(ch, 0xA4, block << 3 | fnum >> 8); // high byte latched first
                           write(ch, 0xA0, fnum & 0xFF);
                           write(ch, 0x4C, rng.below(0x20)); // a carrier's level
                           int keyCh = ch < 3 ? ch : ch + 1;
                           if (frame % 8 == ch)
                               fm.write0(0x28, keyCh);        // key off
                           else if (frame % 8 == (ch + 1) % 8)
                               fm.write0(0x28, 0xF0 | keyCh); // key on
                       }
                   });
}

double benchYm2413()
{
    Ym2413_Emu fm;
    if (fm.set_rate(kFmRate, kYm2413ClockHz))
        return 0.0;
    fm.reset();
    // A user instrument, then nine melody channels.
    const int user[8] = {0x21, 0x21, 0x10, 0x07, 0xF2, 0xF4, 0x25, 0x16};
    for (int i = 0; i < 8; i++)
        fm.write(i, user[i]);
    fm.write(0x0E, 0x00);
    Lcg rng;
    return benchFm([&](int n, short* out) { fm.run(n, out); },
                   [&](int frame, int slice) {
                       if (slice != 0)
                           return;
                       for (int ch = 0; ch < 9; ch++) {
                           int fnum = 170 + rng.below(300);
                           int block = 2 + rng.below(4);
                           bool key = frame % 8 != ch % 8;
                           fm.write(0x30 + ch, ((ch + frame / 64) % 16) << 4 | rng.below(4));
                           fm.write(0x10 + ch, fnum & 0xFF);
                           fm.write(0x20 + ch, (key ? 0x10 : 0) | block << 1 | fnum >> 8);
                       }
                   });
}

} // namespace

int main()
{
    double sn = benchSn76489();
    std::printf("sn76489: %.0fx real time\n", sn);
    double ay = benchAy();
    std::printf("ay: %.0fx real time\n", ay);
    double ym2612 = benchYm2612();
    std::printf("ym2612: %.0fx real time\n", ym2612);
    double ym2413 = benchYm2413();
    std::printf("ym2413: %.0fx real time\n", ym2413);
    std::printf("chips: sn76489 %.0f ay %.0f ym2612 %.0f ym2413 %.0f\n", sn, ay, ym2612, ym2413);
    return 0;
}

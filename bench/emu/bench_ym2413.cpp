// YM2413 speed: seconds of audio rendered per second of CPU, nine melody channels playing
// (and, second, six melody channels with the five drums), at the engine's FM rate.
#include "emu/Ym2413_Emu.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr double kClock = 3579545;
constexpr int kOutputRate = 44100;
constexpr int kFmRate = kOutputRate * 3 / 2;
constexpr int kSeconds = 20;
// A new note on every channel about eight times a second, as a busy song does.
constexpr int kPairsPerStep = kFmRate / 8;

double cpu_seconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

double run(bool rhythm)
{
    Ym2413_Emu emu;
    if (emu.set_rate(kFmRate, kClock) != 0) {
        std::fprintf(stderr, "set_rate failed\n");
        return 0;
    }
    const unsigned char user[8] = {0x21, 0x21, 0x1A, 0x05, 0xF3, 0xC4, 0x22, 0x24};
    for (int r = 0; r < 8; ++r)
        emu.write(r, user[r]);
    const int melody = rhythm ? 6 : 9;
    if (rhythm) {
        emu.write(0x16, 0x20); emu.write(0x26, 0x05);
        emu.write(0x17, 0x50); emu.write(0x27, 0x05);
        emu.write(0x18, 0xC0); emu.write(0x28, 0x01);
        emu.write(0x0E, 0x20);
    }
    std::vector<short> buf(size_t(kPairsPerStep) * 2);
    const int steps = kSeconds * kFmRate / kPairsPerStep;
    const double start = cpu_seconds();
    for (int step = 0; step < steps; ++step) {
        for (int ch = 0; ch < melody; ++ch) {
            const int fnumber = 172 + ((step * 7 + ch * 31) % 170);
            const int block = 2 + (step + ch) % 4;
            emu.write(0x20 + ch, block << 1); // key off, then on: every note restarts
            emu.write(0x30 + ch, (((step + ch) % 16) << 4) | (ch & 3));
            emu.write(0x10 + ch, fnumber & 0xFF);
            emu.write(0x20 + ch, 0x10 | (block << 1) | (fnumber >> 8));
        }
        if (rhythm) {
            emu.write(0x0E, 0x20);
            emu.write(0x0E, 0x20 | (step % 2 ? 0x19 : 0x16));
        }
        emu.run(kPairsPerStep, buf.data());
    }
    const double cpu = cpu_seconds() - start;
    const double audio = double(steps) * kPairsPerStep / kFmRate;
    return cpu > 0 ? audio / cpu : 0;
}

} // namespace

// The machine is shared: the best of three runs is the least disturbed one.
double best_of_three(bool rhythm)
{
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        const double x = run(rhythm);
        best = x > best ? x : best;
    }
    return best;
}

int main()
{
    const double melody = best_of_three(false);
    const double rhythm = best_of_three(true);
    std::printf("ym2413: nine melody channels %.0fx real time, six melody + rhythm %.0fx\n", melody, rhythm);
    return 0;
}

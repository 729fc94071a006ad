// Renders 60 s of six busy YM2612 channels and prints seconds of audio per second of CPU.
// The chip runs at 1.5 x 44,100 pairs per second, as the player drives it.
#include "emu/Ym2612_Emu.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr double kClock = 7670453.0;
constexpr double kRate = 66150.0;
constexpr int kSeconds = 60;
// Register writes arrive in bursts; the player renders the span before each one.
constexpr int kNotePairs = 66150 / 8; // a new note on every channel each eighth of a second
constexpr int kSpanPairs = 735; // an NTSC frame of waits between smaller writes

const int kOpOffset[4] = { 0, 8, 4, 12 };
const int kFnumbers[12] = { 644, 682, 723, 766, 811, 859, 910, 965, 1022, 1083, 1147, 1215 };

void reg(Ym2612_Emu& chip, int ch, int addr, int data)
{
    if (ch < 3)
        chip.write0(addr + ch, data);
    else
        chip.write1(addr + ch - 3, data);
}

void patch(Ym2612_Emu& chip, int ch)
{
    int alg = (ch * 3) & 7;
    reg(chip, ch, 0xB0, (5 << 3) | alg);
    reg(chip, ch, 0xB4, 0xC0 | (ch & 1 ? 0x32 : 0x00)); // odd channels: AM and PM from the LFO
    for (int n = 0; n < 4; ++n) {
        int base = kOpOffset[n];
        reg(chip, ch, 0x30 + base, ((n & 1) << 4) | (n + 1));
        reg(chip, ch, 0x40 + base, n == 3 ? 4 : 24 + 4 * n);
        reg(chip, ch, 0x50 + base, 0x40 | 28);
        reg(chip, ch, 0x60 + base, (ch & 1 ? 0x80 : 0) | 8);
        reg(chip, ch, 0x70 + base, 4);
        reg(chip, ch, 0x80 + base, 0x27);
    }
}

// Seconds of CPU for one 60 s render; the checksum keeps the work from being optimised away.
double render_once(long& checksum)
{
    Ym2612_Emu chip;
    if (vorple_err_t err = chip.set_rate(kRate, kClock)) {
        std::fprintf(stderr, "%s\n", err);
        return -1;
    }
    chip.write0(0x22, 0x08 | 3);
    for (int ch = 0; ch < 6; ++ch)
        patch(chip, ch);

    std::vector<short> buf(2 * kSpanPairs);
    const long total = (long)kSeconds * (long)kRate;
    long done = 0, next_note = 0;
    int step = 0;
    std::clock_t start = std::clock();
    while (done < total) {
        if (done >= next_note) {
            for (int ch = 0; ch < 6; ++ch) {
                int key = (step * 5 + ch * 7) % 36;
                int fnumber = kFnumbers[key % 12];
                int block = 3 + key / 12;
                int keycode = ch < 3 ? ch : ch + 1;
                chip.write0(0x28, keycode); // release, then the new note
                reg(chip, ch, 0xA4, (block << 3) | (fnumber >> 8));
                reg(chip, ch, 0xA0, fnumber & 0xFF);
                chip.write0(0x28, 0xF0 | keycode);
            }
            ++step;
            next_note += kNotePairs;
        }
        int pairs = kSpanPairs;
        if (next_note - done < pairs)
            pairs = (int)(next_note - done);
        for (int i = 0; i < 2 * pairs; ++i)
            buf[i] = 0;
        chip.run(pairs, buf.data());
        checksum += buf[0];
        done += pairs;
    }
    return (double)(std::clock() - start) / CLOCKS_PER_SEC;
}

} // namespace

int main()
{
    // The machine is shared: the best of three runs is the figure least disturbed by others.
    double best = 1e9;
    long checksum = 0;
    for (int run = 0; run < 3; ++run) {
        double cpu = render_once(checksum);
        if (cpu < 0)
            return 1;
        if (cpu < best)
            best = cpu;
    }
    std::printf("checksum %ld\n", checksum);
    std::printf("ym2612: %.1f x real time (%d s of six channels in %.3f s)\n", kSeconds / best, kSeconds, best);
    return 0;
}

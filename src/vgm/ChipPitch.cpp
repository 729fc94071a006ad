#include "vgm/ChipPitch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kA4Hz = 440.0;
constexpr int kA4Key = 57;

// 2^(1/12) by Newton's method on x^12 = 2, so the table below can be built by the compiler.
constexpr double semitoneRatio()
{
    double x = 1.06;
    for (int i = 0; i < 30; ++i) {
        double x11 = 1.0;
        for (int k = 0; k < 11; ++k)
            x11 *= x;
        x -= (x11 * x - 2.0) / (12.0 * x11);
    }
    return x;
}

constexpr std::array<int, 12> ym2612Table()
{
    // F = f 144 2^21 / clock in block 0, rounded to the nearest step so every key is within half a step.
    std::array<int, 12> table{};
    for (int semitone = 0; semitone < 12; ++semitone) {
        double hz = kA4Hz;
        for (int k = semitone; k < kA4Key; ++k)
            hz /= semitoneRatio();
        const double fnumber = hz * 144.0 * double(1 << 21) / ChipPitch::kYm2612ClockHz;
        table[semitone] = int(fnumber + 0.5);
    }
    return table;
}

// The YM2413's F-numbers are 9 bits: in the upper half (256..511) a step is at most 1/512 of the pitch,
// 3.4 cents. C to F sharp reach it one block below their octave, G to B in it.
constexpr int ym2413BlockOffset(int semitone)
{
    return semitone < 7 ? -1 : 0;
}

// F = f 2^19 / (clock / 72) of octave 0's pitches in the semitone's block (or in block 0), rounded to the
// nearest step.
constexpr std::array<int, 12> ym2413Table(bool inBlock0)
{
    std::array<int, 12> table{};
    for (int semitone = 0; semitone < 12; ++semitone) {
        double hz = kA4Hz;
        for (int k = semitone; k < kA4Key; ++k)
            hz /= semitoneRatio();
        double fnumber = hz * double(1 << 19) * 72.0 / ChipPitch::kYm2413ClockHz;
        for (int block = ym2413BlockOffset(semitone); block < 0 && !inBlock0; ++block)
            fnumber *= 2.0;
        table[semitone] = int(fnumber + 0.5);
    }
    return table;
}

constexpr std::array<int, 12> kYm2612Table = ym2612Table();
constexpr std::array<int, 12> kYm2413Table = ym2413Table(false);
// Octave 0's C to F sharp have no block below 0: there they take the coarser steps of block 0.
constexpr std::array<int, 12> kYm2413Block0Table = ym2413Table(true);
static_assert(kYm2413Table[0] >= 256 && kYm2413Table[6] <= 511 && kYm2413Table[7] >= 256 && kYm2413Table[11] <= 511,
              "YM2413 F-numbers must lie in the upper half of their range");
// The pitch of A at the header's clock: 440 Hz needs 1081.3 in block 4's F-number scale.
static_assert(kYm2612Table[9] == 1081, "YM2612 A must be equal-tempered for the header clock");

} // namespace

const std::array<float, 12> ChipPitch::frequencies = {16.35f, 17.32f, 18.35f, 19.45f, 20.60f, 21.83f,
                                                      23.12f, 24.50f, 25.96f, 27.50f, 29.14f, 30.87f};

const std::array<int, 12> ChipPitch::ym2612_frequencies = kYm2612Table;

const std::array<int, 12> ChipPitch::ym2413_frequencies = kYm2413Table;

int ChipPitch::ym2413Block(int semitone, int octave)
{
    return octave + ym2413BlockOffset(semitone);
}

ChipPitch::BlockFnumber ChipPitch::ym2413Note(int semitone, int octave)
{
    if (octave == 0)
        return {0, kYm2413Block0Table[semitone]};
    return fit(ym2413Block(semitone, octave), ym2413_frequencies[semitone], kMaxYm2413Fnumber);
}

double ChipPitch::equalTempered(int key)
{
    return kA4Hz * std::pow(2.0, (key - kA4Key) / 12.0);
}

ChipPitch::Split ChipPitch::split(int key, int octaveOffset)
{
    // Offsets and keys from a damaged file must not overflow; nothing sounds beyond a few octaves anyway.
    key = std::max(-kKeyLimit, std::min(kKeyLimit, key));
    octaveOffset = std::max(-kOctaveLimit, std::min(kOctaveLimit, octaveOffset));
    int octave = key / 12;
    int semitone = key % 12;
    if (semitone < 0) {
        semitone += 12;
        octave -= 1;
    }
    return {octave + octaveOffset, semitone};
}

float ChipPitch::noteFrequency(int semitone, int octave)
{
    return frequencies[semitone] * float(std::pow(2.0, octave));
}

int ChipPitch::psgPeriod(float frequencyHz, double clockHz, int divider, int maxPeriod)
{
    if (!(frequencyHz > 0.0f))
        return maxPeriod;
    const double period = std::nearbyint(clockHz / (divider * double(frequencyHz)));
    if (period >= maxPeriod)
        return maxPeriod;
    return period < 1.0 ? 1 : int(period);
}

ChipPitch::BlockFnumber ChipPitch::fit(int block, int64_t fnumber, int maxFnumber)
{
    if (fnumber <= 0 || block < -kOctaveLimit)
        return {0, 0};
    while (block < 0) {
        fnumber >>= 1;
        ++block;
    }
    while (fnumber > maxFnumber) {
        fnumber >>= 1;
        ++block;
    }
    while (block > kMaxBlock && fnumber > 0 && fnumber * 2 <= maxFnumber) {
        fnumber *= 2;
        --block;
    }
    if (block > kMaxBlock)
        return {kMaxBlock, maxFnumber};
    return {block, int(fnumber)};
}

double ChipPitch::toneFrequency(int period)
{
    return double(kPsgClockHz) / (32.0 * period);
}

double ChipPitch::ssgFrequency(int period)
{
    return double(kAyClockHz) / (16.0 * period);
}

double ChipPitch::ym2612Frequency(int block, int fnumber)
{
    return fnumber * double(kYm2612ClockHz) * std::pow(2.0, block) / (144.0 * std::pow(2.0, 21));
}

double ChipPitch::ym2413Frequency(int block, int fnumber)
{
    return fnumber * (double(kYm2413ClockHz) / 72.0) * std::pow(2.0, block) / std::pow(2.0, 19);
}

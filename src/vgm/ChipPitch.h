#pragma once

#include <array>
#include <cstdint>

// Pitch of a key on each chip the compiler writes: the note tables, and the period or block and F-number
// that the chip's own frequency formula turns back into that pitch.
//
// Keys are MIDI note numbers with A = 440 Hz at key 57 (octave = key / 12, C first).
class ChipPitch
{
public:
    // Clocks the VGM header announces; every register value here is computed for them.
    static constexpr int kPsgClockHz = 3579545;    // SN76489: f = clock / (32 N)
    static constexpr int kAyClockHz = 1789773;     // AY-3-8910: f = clock / (16 TP)
    static constexpr int kYm2612ClockHz = 7680000; // f = F clock 2^block / (144 2^21)
    static constexpr int kYm2413ClockHz = 3579545; // f = F (clock / 72) 2^block / 2^19

    static constexpr int kMaxTonePeriod = 1023; // SN76489 period: 10 bits
    static constexpr int kMaxSsgPeriod = 4095;  // AY tone period: 12 bits
    static constexpr int kMaxYm2612Fnumber = 2047; // 11 bits
    static constexpr int kMaxYm2413Fnumber = 511;  // 9 bits
    static constexpr int kMaxBlock = 7;            // both FM chips: 3 bits
    // Keys and octave offsets are limited to these before any arithmetic.
    static constexpr int kKeyLimit = 1 << 16;
    static constexpr int kOctaveLimit = 64;

    // Octave-0 pitches in Hz, C first.
    static const std::array<float, 12> frequencies;
    // YM2612 F-numbers of the twelve semitones in block 0, equal-tempered for kYm2612ClockHz. Computed at
    // compile time, so no static initialiser elsewhere can see it unfilled.
    static const std::array<int, 12> ym2612_frequencies;
    // YM2413 F-numbers, equal-tempered for kYm2413ClockHz, each in the upper half of the 9-bit range for the
    // finest steps; the block they belong to in an octave is ym2413Block.
    static const std::array<int, 12> ym2413_frequencies;
    // The block of a semitone's ym2413_frequencies entry in an octave (before fit: it may be -1).
    static int ym2413Block(int semitone, int octave);

    struct Split {
        int octave;
        int semitone;
    };
    // octave = key / 12 + octaveOffset, semitone = key mod 12 (both rounded down for negative keys).
    static Split split(int key, int octaveOffset);

    // frequencies[semitone] x 2^octave, in Hz.
    static float noteFrequency(int semitone, int octave);

    // Nearest period for a frequency, limited to 1..maxPeriod (a lower pitch than the chip can play gets
    // its lowest; a period of 0 would stop the SN76489's counter).
    static int psgPeriod(float frequencyHz, double clockHz, int divider, int maxPeriod);
    static int tonePeriod(float frequencyHz) { return psgPeriod(frequencyHz, kPsgClockHz, 32, kMaxTonePeriod); }
    static int ssgPeriod(float frequencyHz) { return psgPeriod(frequencyHz, kAyClockHz, 16, kMaxSsgPeriod); }

    struct BlockFnumber {
        int block;
        int fnumber;
        bool operator==(const BlockFnumber& other) const { return block == other.block && fnumber == other.fnumber; }
    };
    // Brings an F-number of a block outside 0..7, or an F-number too large for its field, to the block that
    // sounds the same pitch: F halves per block up and doubles per block down. Pitches above the chip's
    // highest get its highest (block 7, maxFnumber); below block 0 the F-number is halved into block 0.
    static BlockFnumber fit(int block, int64_t fnumber, int maxFnumber);

    // The block and F-number a YM2413 note is written with.
    static BlockFnumber ym2413Note(int semitone, int octave);

    // Frequencies implied by register values, by the chips' own formulas.
    static double toneFrequency(int period);
    static double ssgFrequency(int period);
    static double ym2612Frequency(int block, int fnumber);
    static double ym2413Frequency(int block, int fnumber);

    // Equal temperament, A = 440 Hz at key 57.
    static double equalTempered(int key);
};

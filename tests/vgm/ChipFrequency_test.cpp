// The pitch a note really sounds: the registers a note-on writes, turned back into hertz by each chip's own
// formula, against equal temperament (A = 440 Hz at key 57).
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/Project.h"
#include "model/SSGChannelSettings.h"
#include "model/ToneChannelSettings.h"
#include "vgm/ChipPitch.h"
#include "vgm/VGMStream.h"
#include "vgm/support/StreamHelpers.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace vgmtest;

namespace {

double cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}

int at(const QByteArray& bytes, int index)
{
    return quint8(bytes.at(index));
}

// Register values a note-on wrote, as the chip reads them.
double toneHz(const QByteArray& out)
{
    // 50 latch 50 data: period = data << 4 | latch low nibble.
    return ChipPitch::toneFrequency((at(out, 3) << 4) | (at(out, 1) & 0x0F));
}

double ssgHz(const QByteArray& out)
{
    return ChipPitch::ssgFrequency(at(out, 2) | ((at(out, 5) & 0x0F) << 8));
}

double fmHz(const QByteArray& out)
{
    const int value = at(out, 2) << 8 | at(out, 5);
    return ChipPitch::ym2612Frequency((value >> 11) & 7, value & 0x7FF);
}

double melodyHz(const QByteArray& out)
{
    // 51 30 volume, 51 10 F low, 51 20 (block << 1 | F bit 8 | key).
    const int high = at(out, 8);
    return ChipPitch::ym2413Frequency((high >> 1) & 7, at(out, 5) | (high & 1) << 8);
}

// The smallest error any register value of the chip can give for the key.
// Frequency falls as the period grows: the best period is one of the two around clock / f.
double bestPeriodCents(double reference, int maxPeriod, const std::function<double(int)>& hz)
{
    const double exact = hz(1) / reference;
    double best = 1e9;
    for (int period : {int(std::floor(exact)), int(std::ceil(exact))})
        best = std::min(best, std::fabs(cents(hz(std::max(1, std::min(maxPeriod, period))), reference)));
    return best;
}

// Frequency grows with the F-number: in each block the best is one of the two around f / hz(block, 1).
double bestFnumberCents(double reference, int maxFnumber, const std::function<double(int, int)>& hz)
{
    double best = 1e9;
    for (int block = 0; block <= 7; ++block) {
        const double exact = reference / hz(block, 1);
        for (int fnumber : {int(std::floor(exact)), int(std::ceil(exact))})
            best = std::min(best, std::fabs(cents(hz(block, std::max(1, std::min(maxFnumber, fnumber))), reference)));
    }
    return best;
}

struct Chip {
    const char* name;
    Channel::Type type;
    const ChannelSettings* settings;
    std::function<double(const QByteArray&)> sounding;
    std::function<double(double)> best;
    double tolerance;
};

} // namespace

TEST(ChipFrequency, FmTableIsDerivedFromTheHeaderClock)
{
    for (int semitone = 0; semitone < 12; ++semitone) {
        SCOPED_TRACE(semitone);
        const int fnumber = VGMStream::ym2612_frequencies[semitone];
        EXPECT_LE(std::fabs(cents(ChipPitch::ym2612Frequency(0, fnumber), ChipPitch::equalTempered(semitone))), 1.5);
    }
    // A in block 4 is 440 Hz, not the 27-cent-sharp F-number 1099.
    EXPECT_EQ(VGMStream::ym2612_frequencies[9], 1081);
    EXPECT_EQ(VGMStream::ym2612_frequencies[0], 643);
}

TEST(ChipFrequency, EveryKeyFrom24To108IsInTuneWhereTheChipCanPlayIt)
{
    Project project;
    const ToneChannelSettings tone;
    const SSGChannelSettings ssg;
    const FMChannelSettings fm;
    const MelodyChannelSettings melody;
    const Chip chips[] = {
        {"SN76489", Channel::TONE, &tone, toneHz,
         [](double ref) { return bestPeriodCents(ref, 1023, ChipPitch::toneFrequency); }, 3.0},
        {"AY-3-8910", Channel::SSG, &ssg, ssgHz,
         [](double ref) { return bestPeriodCents(ref, 4095, ChipPitch::ssgFrequency); }, 3.0},
        {"YM2612", Channel::FM, &fm, fmHz,
         [](double ref) { return bestFnumberCents(ref, 2047, ChipPitch::ym2612Frequency); }, 3.0},
        {"YM2413", Channel::MELODY, &melody, melodyHz,
         [](double ref) { return bestFnumberCents(ref, 511, ChipPitch::ym2413Frequency); }, 4.0},
    };
    for (const Chip& chip : chips) {
        SCOPED_TRACE(chip.name);
        double worstInRange = 0.0;
        QStringList outOfReach;
        for (int key = 24; key <= 108; ++key) {
            SCOPED_TRACE(key);
            VGMStream stream(Vellophone_Studio::GenesisPreset);
            const QByteArray out = encodeNote(stream, project, chip.type, 0, Note(key, 1.0f, 100), chip.settings);
            const double reference = ChipPitch::equalTempered(key);
            const double error = std::fabs(cents(chip.sounding(out), reference));
            const double best = chip.best(reference);
            if (best <= chip.tolerance) {
                EXPECT_LE(error, chip.tolerance);
                worstInRange = std::max(worstInRange, error);
            } else {
                // Register resolution or range cannot reach the key: the nearest value the chip has.
                EXPECT_LE(error, best + 0.01);
                outOfReach << QStringLiteral("%1:%2").arg(key).arg(error, 0, 'f', 1);
            }
        }
        std::printf("%s: worst %.2f cents where reachable; out of reach (key:cents) %s\n", chip.name, worstInRange,
                    qPrintable(outOfReach.join(' ')));
    }
}

TEST(ChipFrequency, Ym2413KeysZeroTo127AreWithinFourCentsAtEveryBlock)
{
    // Decoded back from the note-on's register bytes. Where no F-number of any block is within 4 cents (the
    // lowest keys of block 0, where a step is coarse, and keys above block 7's top) the chip's nearest.
    Project project;
    const MelodyChannelSettings melody;
    double worst[8] = {};
    QStringList unreachable;
    for (int key = 0; key <= 127; ++key) {
        SCOPED_TRACE(key);
        VGMStream stream(Vellophone_Studio::MSX2Preset);
        const QByteArray out = encodeNote(stream, project, Channel::MELODY, 0, Note(key, 1.0f, 100), &melody);
        const int block = (at(out, 8) >> 1) & 7;
        const double reference = ChipPitch::equalTempered(key);
        const double error = cents(melodyHz(out), reference);
        const double best = bestFnumberCents(reference, 511, ChipPitch::ym2413Frequency);
        if (best <= 4.0) {
            EXPECT_LE(std::fabs(error), 4.0);
            worst[block] = std::max(worst[block], std::fabs(error));
        } else {
            EXPECT_LE(std::fabs(error), best + 0.01);
            unreachable << QStringLiteral("%1:%2").arg(key).arg(error, 0, 'f', 1);
        }
    }
    std::printf("YM2413 worst cents by block:");
    for (int block = 0; block < 8; ++block)
        std::printf(" %d:%.2f", block, worst[block]);
    std::printf("; beyond the chip (key:cents) %s\n", qPrintable(unreachable.join(' ')));
}

TEST(ChipFrequency, OctaveOffsetsBeyondTheBlockRangeStayInTune)
{
    // Key 100 two octaves up is above every block; key 30 three octaves down is below block 0.
    Project project;
    FMChannelSettings high;
    high.setOctaveOffset(-2);
    VGMStream stream(Vellophone_Studio::GenesisPreset);
    EXPECT_LE(std::fabs(cents(fmHz(encodeNote(stream, project, Channel::FM, 0, Note(100, 1.0f, 100), &high)),
                              ChipPitch::equalTempered(76))),
              3.0);

    FMChannelSettings low;
    low.setOctaveOffset(-3);
    const double hz = fmHz(encodeNote(stream, project, Channel::FM, 1, Note(30, 1.0f, 100), &low));
    EXPECT_LE(std::fabs(cents(hz, ChipPitch::equalTempered(-6))), 5.0);
}

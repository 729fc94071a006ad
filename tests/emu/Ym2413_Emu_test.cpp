/*
 * Drives the YM2413 emulator by register writes and compares what it renders with datasheet
 * formulas, with another chip or with silence. Typically a test makes a chip, writes the user tone
 * or picks an instrument, keys a note on and renders; two chips given the same writes and renders
 * must match sample for sample. Order matters: a patch set change wipes the user tone, and a note
 * starts only when the key goes from off to on. The last part plays notes from a VGM stream
 * through the whole engine.
 */
#include "emu/Ym2413_Emu.h"

#include "emu/Vgm_Emu.h"
#include "emu/cme.h"
#include "emu/support/SignalAnalysis.h"
#include "emu/support/VgmTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr double kNtscClock = 3579545;
constexpr double kFmRate = 66150; // the engine's FM rate: 1.5 x 44,100

// A user tone that is a bare sine: the modulator at full attenuation, the carrier with an
// instant attack and no decay, so the output's fundamental is the carrier's frequency.
const uint8_t kSineTone[8] = {0x20, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x0F};

// run() writes interleaved left and right samples; only the left ones are returned, as the two
// sides are equal (RunStoresBothSidesAndZeroPairsRendersNothing checks that). A call moves the
// chip on by that many pairs, so two calls in a row give one continuous sound.
std::vector<short> render(Ym2413_Emu& emu, int pairs)
{
    std::vector<short> stereo(size_t(pairs) * 2);
    emu.run(pairs, stereo.data());
    std::vector<short> mono(static_cast<size_t>(pairs));
    for (int i = 0; i < pairs; ++i)
        mono[size_t(i)] = stereo[size_t(2 * i)];
    return mono;
}

void write_tone(Ym2413_Emu& emu, const uint8_t tone[8])
{
    for (int r = 0; r < 8; ++r)
        emu.write(r, tone[r]);
}

// Instrument in the high nibble of 0x30+ch, volume attenuation 0; then F-number, block and key.
void key_on(Ym2413_Emu& emu, int ch, int instrument, int fnumber, int block)
{
    // The key bit goes last, when instrument and volume are already set. F-number 290 is 0x122, so
    // in block 4 register 0x10+ch gets 0x22 and 0x20+ch gets 0x10 | 0x08 | 0x01 = 0x19.
    emu.write(0x30 + ch, instrument << 4);
    emu.write(0x10 + ch, fnumber & 0xFF);
    emu.write(0x20 + ch, 0x10 | (block << 1) | (fnumber >> 8));
}

// Only the key bit is cleared. Block and the top F-number bit share its register and have to be
// written again, or the pitch would jump during the release.
void key_off(Ym2413_Emu& emu, int ch, int fnumber, int block)
{
    emu.write(0x20 + ch, (block << 1) | (fnumber >> 8));
}

double rms(const std::vector<short>& v, size_t from = 0)
{
    double sum = 0;
    for (size_t i = from; i < v.size(); ++i)
        sum += double(v[i]) * v[i];
    return v.size() > from ? std::sqrt(sum / double(v.size() - from)) : 0;
}

// Runs over the length of a, so b has to be at least as long and a must not be empty.
double rms_difference(const std::vector<short>& a, const std::vector<short>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - b[i];
        sum += d * d;
    }
    return std::sqrt(sum / double(a.size()));
}

// Fundamental from rising zero crossings, placed between samples by linear interpolation.
double zero_crossing_frequency(const std::vector<short>& v, double rate, size_t skip)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = skip + 1; i < v.size(); ++i) {
        if (v[i - 1] < 0 && v[i] >= 0) {
            // From -100 to 300 the zero lies a quarter of the way, at i - 1 + 0.25. Without this
            // the error could be up to a sample at either end of the span.
            const double t = double(i - 1) + double(-v[i - 1]) / double(v[i] - v[i - 1]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 cycles. With fewer than two the result is 0, which becomes minus
    // infinity in cents() and so fails the pitch checks.
    if (crossings < 2)
        return 0;
    return (crossings - 1) / (last - first) * rate;
}

double cents(double measured, double expected)
{
    return 1200 * std::log2(measured / expected);
}

// The YM2413 datasheet: f = F x (clock / 72) x 2^block / 2^19 x MUL.
double datasheet_frequency(int fnumber, int block, double mul, double clock)
{
    // F-number 290 in block 4 at the NTSC clock: 290 x 49715.9 x 16 / 524288 = 440.0 Hz, the note
    // used through much of this file.
    return fnumber * (clock / 72) * std::pow(2.0, block) / std::pow(2.0, 19) * mul;
}

// The caller owns the chip. The patch set is chosen before set_rate, which keeps it. A refused
// rate is only reported, since a function that returns a value cannot use ASSERT.
Ym2413_Emu* make(double rate = kFmRate, int set = 0)
{
    auto* emu = new Ym2413_Emu;
    emu->reset_patch(set);
    EXPECT_EQ(emu->set_rate(rate, kNtscClock), 0);
    return emu;
}

} // namespace

TEST(Ym2413Pitch, SineNoteMatchesDatasheetFormulaWithinOneCent)
{
    struct PitchCase { int fnumber; int block; int multi; double mul; double rate; };
    // multi is the register value and mul the factor it stands for; they are not always equal, as
    // 0 means one half. F-number 511 in block 7 is about 6202 Hz, under 11 samples per cycle.
    const PitchCase cases[] = {
        {290, 4, 1, 1.0, kFmRate},   // about A4
        {172, 5, 2, 2.0, kFmRate},
        {400, 3, 0, 0.5, 44100},     // multi 0 halves the frequency
        {200, 2, 10, 10.0, 49716},
        {300, 1, 15, 15.0, 44100},   // multi 14 and 15 both mean x15
        {511, 7, 1, 1.0, kFmRate},   // the highest F-number and block
        {363, 6, 4, 4.0, 96000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "F " << c.fnumber << " block " << c.block << " multi " << c.multi
                                        << " rate " << c.rate);
        std::unique_ptr<Ym2413_Emu> emu(make(c.rate));
        uint8_t tone[8];
        std::copy(kSineTone, kSineTone + 8, tone);
        // The low nibble is multi; 0x20 keeps the envelope at its sustain level while the key is
        // held, so the tone lasts for the measurement.
        tone[1] = uint8_t(0x20 | c.multi);
        write_tone(*emu, tone);
        key_on(*emu, 0, 0, c.fnumber, c.block);
        const auto out = render(*emu, int(c.rate) + 200);
        const double measured = zero_crossing_frequency(out, c.rate, 200);
        const double expected = datasheet_frequency(c.fnumber, c.block, c.mul, kNtscClock);
        EXPECT_LT(std::fabs(cents(measured, expected)), 1.0) << measured << " Hz, expected " << expected;
    }
}

TEST(Ym2413Pitch, OtherClockScalesThePitch)
{
    const double clock = 4000000;
    Ym2413_Emu emu;
    // make() fixes the clock, so the chip is set up by hand. At 4 MHz the note is 491.7 Hz;
    // ignoring the clock would be off by some 192 cents.
    ASSERT_EQ(emu.set_rate(kFmRate, clock), 0);
    write_tone(emu, kSineTone);
    key_on(emu, 3, 0, 290, 4);
    const auto out = render(emu, int(kFmRate) + 200);
    const double measured = zero_crossing_frequency(out, kFmRate, 200);
    EXPECT_LT(std::fabs(cents(measured, datasheet_frequency(290, 4, 1, clock))), 1.0) << measured;
}

TEST(Ym2413Instruments, EveryBuiltInInstrumentSoundsAndDiffersFromItsNeighbours)
{
    // Held for 0.4 s, then released for 0.3 s, so envelopes and release rates count too.
    const int held = int(kFmRate * 0.4), released = int(kFmRate * 0.3);
    std::vector<short> sound[3][16];
    for (int set = 0; set < 3; ++set) {
        for (int inst = 1; inst <= 15; ++inst) {
            std::unique_ptr<Ym2413_Emu> emu(make(kFmRate, set));
            key_on(*emu, 0, inst, 290, 4);
            auto a = render(*emu, held);
            key_off(*emu, 0, 290, 4);
            const auto b = render(*emu, released);
            a.insert(a.end(), b.begin(), b.end());
            sound[set][inst] = a;
        }
    }
    for (int set = 0; set < 3; ++set) {
        for (int inst = 1; inst <= 15; ++inst) {
            SCOPED_TRACE(testing::Message() << "set " << set << " instrument " << inst);
            const auto& s = sound[set][inst];
            EXPECT_GT(rms(s), 100.0);
            if (inst > 1) {
                // The limit follows the loudness: the difference must exceed a tenth of the
                // sound's own level. Instrument 1 has no predecessor to compare with.
                EXPECT_GT(rms_difference(s, sound[set][inst - 1]), 0.1 * rms(s));
            }
            if (set > 0) {
                EXPECT_GT(rms_difference(s, sound[set - 1][inst]), 0.1 * rms(s)) << "same as the previous set";
            }
        }
    }
}

TEST(Ym2413Instruments, UserToneIsSilentUntilItsRegistersAreWritten)
{
    std::unique_ptr<Ym2413_Emu> emu(make());
    key_on(*emu, 0, 0, 290, 4);
    EXPECT_EQ(rms(render(*emu, 5000)), 0.0);
    write_tone(*emu, kSineTone);
    // The chip is still keyed on from above, and a second key-on would not start the envelope
    // again; the key has to go off first.
    key_off(*emu, 0, 290, 4);
    key_on(*emu, 0, 0, 290, 4);
    EXPECT_GT(rms(render(*emu, 5000)), 100.0);
}

TEST(Ym2413Instruments, UserToneRegistersGiveTheSameSoundAsTheBuiltInDump)
{
    // STANDARD instrument 3 (piano) written into registers 0-7 must play exactly like instrument 3.
    const uint8_t piano[8] = {0x13, 0x01, 0x99, 0x00, 0xF2, 0xC4, 0x21, 0x23};
    std::unique_ptr<Ym2413_Emu> builtin(make()), user(make());
    write_tone(*user, piano);
    key_on(*builtin, 2, 3, 290, 4);
    key_on(*user, 2, 0, 290, 4);
    const int pairs = int(kFmRate / 2);
    const auto a = render(*builtin, pairs);
    const auto b = render(*user, pairs);
    // Without this check two silent chips would pass as equal.
    ASSERT_GT(rms(a), 100.0);
    EXPECT_EQ(a, b);
}

TEST(Ym2413Instruments, EveryUserToneRegisterChangesTheSound)
{
    // A base tone with modulation and feedback; each case changes one field of one register.
    const uint8_t base[8] = {0x21, 0x21, 0x1A, 0x03, 0xF7, 0xA6, 0x22, 0x24};
    struct RegCase { int reg; uint8_t value; const char* field; };
    // The value replaces the whole register, so its other bits repeat the base: feedback 3 to 7
    // turns 0x03 into 0x07, and the top bit for am turns 0x21 into 0xA1.
    const RegCase cases[] = {
        {0, 0x23, "modulator multi"},   {0, 0xA1, "modulator am"},
        {1, 0x22, "carrier multi"},     {1, 0x01, "carrier percussive envelope"},
        {2, 0x0A, "modulator total level"}, {2, 0xDA, "modulator key-scale level"},
        {3, 0x07, "feedback"},          {3, 0x13, "carrier half-sine"},
        {3, 0x0B, "modulator half-sine"}, {4, 0x57, "modulator attack"},
        {5, 0x46, "carrier attack"},    {5, 0xAF, "carrier decay"},
        {6, 0xA2, "modulator sustain level"}, {7, 0xA4, "carrier sustain level"},
        {7, 0x2F, "carrier release"},
    };
    // The part after key off is needed for the carrier release rate, which a held note with this
    // envelope type does not use.
    auto play = [](const uint8_t tone[8]) {
        std::unique_ptr<Ym2413_Emu> emu(make());
        write_tone(*emu, tone);
        key_on(*emu, 4, 0, 290, 5);
        auto a = render(*emu, 20000);
        key_off(*emu, 4, 290, 5);
        const auto b = render(*emu, 20000);
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto reference = play(base);
    ASSERT_GT(rms(reference), 100.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        uint8_t tone[8];
        std::copy(base, base + 8, tone);
        tone[c.reg] = c.value;
        EXPECT_NE(play(tone), reference);
    }
}

TEST(Ym2413Rhythm, EachDrumSoundsAloneAndFollowsItsMuteBit)
{
    // key_bit is the drum's bit in register 0x0E, mute_bit its place in the mute mask. The drums
    // follow the nine melody channels there, so mute_bit is key_bit << 9.
    struct DrumCase { const char* name; int key_bit; int mute_bit; };
    const DrumCase cases[] = {
        {"bass drum", 0x10, 1 << 13}, {"snare", 0x08, 1 << 12}, {"tom-tom", 0x04, 1 << 11},
        {"top cymbal", 0x02, 1 << 10}, {"hi-hat", 0x01, 1 << 9},
    };
    for (int set = 0; set < 3; ++set) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " set " << set);
            for (bool muted : {false, true}) {
                std::unique_ptr<Ym2413_Emu> emu(make(kFmRate, set));
                if (muted)
                    emu->mute_voices(c.mute_bit);
                // Drum pitches as games set them, volumes at full.
                emu->write(0x16, 0x20); emu->write(0x26, 0x05);
                emu->write(0x17, 0x50); emu->write(0x27, 0x05);
                emu->write(0x18, 0xC0); emu->write(0x28, 0x01);
                emu->write(0x36, 0x00); emu->write(0x37, 0x00); emu->write(0x38, 0x00);
                // Rhythm mode goes on first with the drum keys off, and the drum is struck by the
                // second write.
                emu->write(0x0E, 0x20);
                emu->write(0x0E, 0x20 | c.key_bit);
                const double level = rms(render(*emu, 8000));
                if (muted)
                    EXPECT_EQ(level, 0.0);
                else
                    EXPECT_GT(level, 30.0);
            }
        }
    }
}

TEST(Ym2413Rhythm, DrumsDifferFromEachOther)
{
    const int bits[] = {0x10, 0x08, 0x04, 0x02, 0x01};
    std::vector<short> sound[5];
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<Ym2413_Emu> emu(make());
        emu->write(0x16, 0x20); emu->write(0x26, 0x05);
        emu->write(0x17, 0x50); emu->write(0x27, 0x05);
        emu->write(0x18, 0xC0); emu->write(0x28, 0x01);
        emu->write(0x0E, 0x20 | bits[i]);
        sound[i] = render(*emu, 8000);
    }
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            EXPECT_GT(rms_difference(sound[i], sound[j]), 0.1 * std::max(rms(sound[i]), rms(sound[j])))
                << "drums " << i << " and " << j;
}

TEST(Ym2413Rhythm, LeavingRhythmModeGivesChannelsSixToEightBackToMelody)
{
    std::unique_ptr<Ym2413_Emu> emu(make());
    write_tone(*emu, kSineTone);
    emu->write(0x0E, 0x20);
    emu->write(0x0E, 0x3F);
    EXPECT_GT(rms(render(*emu, 4000)), 30.0);
    emu->write(0x0E, 0x20);
    emu->write(0x0E, 0x00);
    render(*emu, 100);

    for (int ch = 6; ch <= 8; ++ch) {
        SCOPED_TRACE(ch);
        // For channel 6 the mask is 0x1BF. The drum bits 9 to 13 stay clear, so a drum still
        // sounding would spoil the measured pitch.
        emu->mute_voices(0x1FF & ~(1 << ch)); // only this melody channel
        key_on(*emu, ch, 0, 290, 4);
        const auto out = render(*emu, int(kFmRate) + 200);
        EXPECT_LT(std::fabs(cents(zero_crossing_frequency(out, kFmRate, 200),
                                  datasheet_frequency(290, 4, 1, kNtscClock))), 1.0);
        key_off(*emu, ch, 290, 4);
    }
}

TEST(Ym2413Rhythm, MelodyOnChannelsSixToEightStopsWhenRhythmModeStarts)
{
    std::unique_ptr<Ym2413_Emu> emu(make());
    write_tone(*emu, kSineTone);
    emu->mute_voices(0x3E00); // drums muted: only melody can sound
    key_on(*emu, 7, 0, 290, 4);
    EXPECT_GT(rms(render(*emu, 2000)), 100.0);
    // Channel 7 is still keyed on. Rhythm mode takes the channel over, and with the drums muted
    // the output must fall to exactly 0.
    emu->write(0x0E, 0x20);
    EXPECT_EQ(rms(render(*emu, 2000)), 0.0);
}

TEST(Ym2413PatchSet, SwitchingDuringPlaybackIsHeardAtOnceAndSurvivesANewStream)
{
    const int inst = 8;
    // Channel 0 holds a note through the switch; channel 1 starts a note afterwards. Only channel 1
    // is heard, so its sound can be compared with a chip that had set 1 from the start.
    auto play_second_note = [&](Ym2413_Emu& emu, int switch_to) {
        // A switch_to below 0 means no switch. The renders and register writes are the same for
        // either choice, so chips that end with the same set must agree to the last sample.
        key_on(emu, 0, inst, 290, 4);
        render(emu, 3000);
        if (switch_to >= 0)
            emu.reset_patch(switch_to);
        emu.mute_voices(1);
        key_on(emu, 1, inst, 290, 4);
        return render(emu, 10000);
    };
    std::unique_ptr<Ym2413_Emu> live(make(kFmRate, 0)), set1(make(kFmRate, 1)), set0(make(kFmRate, 0));
    const auto switched = play_second_note(*live, 1);
    EXPECT_EQ(switched, play_second_note(*set1, -1));
    EXPECT_NE(switched, play_second_note(*set0, -1));

    // The held note changed as well.
    std::unique_ptr<Ym2413_Emu> held(make(kFmRate, 0)), unswitched(make(kFmRate, 0));
    for (Ym2413_Emu* e : {held.get(), unswitched.get()}) {
        key_on(*e, 0, inst, 290, 4);
        render(*e, 3000);
    }
    held->reset_patch(1);
    EXPECT_NE(render(*held, 5000), render(*unswitched, 5000));

    // A new stream (set_rate) and a new track (reset) keep set 1.
    ASSERT_EQ(live->set_rate(kFmRate, kNtscClock), 0);
    std::unique_ptr<Ym2413_Emu> fresh1(make(kFmRate, 1));
    EXPECT_EQ(play_second_note(*live, -1), play_second_note(*fresh1, -1));
    live->reset();
    fresh1->reset();
    EXPECT_EQ(play_second_note(*live, -1), play_second_note(*fresh1, -1));
}

TEST(Ym2413PatchSet, ChoosingASetBeforeTheFirstStreamIsKept)
{
    Ym2413_Emu early;
    // make() depends on this order as well, so the comparison with set 0 matters: if set_rate
    // dropped the choice, early and reference would both fall back and still agree.
    early.reset_patch(2);
    ASSERT_EQ(early.set_rate(kFmRate, kNtscClock), 0);
    std::unique_ptr<Ym2413_Emu> reference(make(kFmRate, 2)), standard(make(kFmRate, 0));
    key_on(early, 0, 1, 290, 4);
    key_on(*reference, 0, 1, 290, 4);
    key_on(*standard, 0, 1, 290, 4);
    const auto a = render(early, 5000);
    EXPECT_EQ(a, render(*reference, 5000));
    EXPECT_NE(a, render(*standard, 5000));
}

TEST(Ym2413PatchSet, UserToneFallsSilentAfterASwitchUntilRewritten)
{
    std::unique_ptr<Ym2413_Emu> emu(make());
    write_tone(*emu, kSineTone);
    emu->reset_patch(1);
    key_on(*emu, 0, 0, 290, 4);
    EXPECT_EQ(rms(render(*emu, 4000)), 0.0);
    write_tone(*emu, kSineTone);
    key_off(*emu, 0, 290, 4);
    key_on(*emu, 0, 0, 290, 4);
    EXPECT_GT(rms(render(*emu, 4000)), 100.0);
}

TEST(Ym2413Emu, ResetUnmutesAndSilences)
{
    std::unique_ptr<Ym2413_Emu> emu(make());
    write_tone(*emu, kSineTone);
    emu->mute_voices(0x3FFF);
    key_on(*emu, 0, 0, 290, 4);
    EXPECT_EQ(rms(render(*emu, 2000)), 0.0);
    emu->reset();
    EXPECT_EQ(rms(render(*emu, 2000)), 0.0) << "a reset keys everything off";
    // The tone is written again, so silence below could only come from a mask still in force.
    write_tone(*emu, kSineTone);
    key_on(*emu, 0, 0, 290, 4);
    EXPECT_GT(rms(render(*emu, 2000)), 100.0) << "the mute mask survived the reset";
}

TEST(Ym2413Emu, RunStoresBothSidesAndZeroPairsRendersNothing)
{
    std::unique_ptr<Ym2413_Emu> emu(make());
    write_tone(*emu, kSineTone);
    key_on(*emu, 0, 0, 290, 4);
    // Room for 1000 pairs plus two spare samples. 12345 marks what run() has not touched: index 0
    // after a run of zero pairs, index 2000 after a run of 1000.
    std::vector<short> buf(2002, 12345);
    emu->run(0, buf.data());
    EXPECT_EQ(buf[0], 12345);
    emu->run(1000, buf.data());
    bool nonzero = false;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(buf[size_t(2 * i)], buf[size_t(2 * i + 1)]);
        nonzero |= buf[size_t(2 * i)] != 0;
    }
    EXPECT_TRUE(nonzero);
    EXPECT_EQ(buf[2000], 12345) << "wrote past the pairs asked for";
}

TEST(Ym2413Emu, SetRateRefusesUnusableClocksAndRates)
{
    struct RateCase { double rate; double clock; };
    // 71 is just under the 72 clocks of one chip sample. The nan cases matter because an ordered
    // comparison with nan is false, so a test such as rate <= 0 lets them through.
    const RateCase cases[] = {
        {kFmRate, 0}, {kFmRate, 71}, {0, kNtscClock}, {-44100, kNtscClock},
        {kFmRate, 1e12}, {kFmRate, std::nan("")}, {std::nan(""), kNtscClock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.clock);
        Ym2413_Emu emu;
        EXPECT_EQ(emu.set_rate(c.rate, c.clock), 1);
        // A refused stream can be followed by a good one.
        EXPECT_EQ(emu.set_rate(kFmRate, kNtscClock), 0);
    }
}

namespace {

// Peak level of each half-cycle block of `period` samples.
std::vector<int> block_peaks(const std::vector<short>& v, size_t from, size_t period)
{
    std::vector<int> peaks;
    for (size_t start = from; start + period <= v.size(); start += period) {
        int peak = 0;
        for (size_t i = start; i < start + period; ++i)
            peak = std::max(peak, std::abs(int(v[i])));
        peaks.push_back(peak);
    }
    return peaks;
}

} // namespace

TEST(Ym2413Modulation, TremoloDipsAbout4Point8Decibels)
{
    std::unique_ptr<Ym2413_Emu> emu(make());
    uint8_t tone[8];
    std::copy(kSineTone, kSineTone + 8, tone);
    tone[1] = 0xA1; // carrier: am on
    write_tone(*emu, tone);
    key_on(*emu, 0, 0, 290, 4);
    const auto out = render(*emu, int(kFmRate));
    // The tone has about 150 samples per cycle, so a block of 200 contains a crest wherever it
    // starts.
    const auto peaks = block_peaks(out, 1000, 200); // about one cycle of the 440 Hz tone each
    const auto [lo, hi] = std::minmax_element(peaks.begin(), peaks.end());
    // 4.875 dB is 13 of the chip's 0.375 dB steps, a fall to about 57 percent of the loudest peak.
    EXPECT_NEAR(20 * std::log10(double(*hi) / *lo), 4.875, 0.6);
}

TEST(Ym2413Modulation, VibratoSwingsAboutTwentySevenCents)
{
    std::unique_ptr<Ym2413_Emu> emu(make());
    uint8_t tone[8];
    std::copy(kSineTone, kSineTone + 8, tone);
    tone[1] = 0x61; // carrier: vibrato on
    write_tone(*emu, tone);
    key_on(*emu, 0, 0, 290, 4);
    const auto v = render(*emu, int(kFmRate));
    // Instantaneous frequency from each 8-cycle stretch between rising zero crossings.
    std::vector<double> crossings;
    for (size_t i = 201; i < v.size(); ++i)
        if (v[i - 1] < 0 && v[i] >= 0)
            crossings.push_back(double(i - 1) + double(-v[i - 1]) / double(v[i] - v[i - 1]));
    double lo = 1e9, hi = 0;
    // Eight cycles last about 18 ms, short against the vibrato swing but long enough to even out
    // errors in single crossings. For example, 8 cycles over 1200 samples are 441 Hz.
    for (size_t i = 8; i < crossings.size(); ++i) {
        const double f = 8 * kFmRate / (crossings[i] - crossings[i - 8]);
        lo = std::min(lo, f);
        hi = std::max(hi, f);
    }
    // The datasheet's +-13.75 cents, less one step of the vibrato factor (1/256, 6.8 cents):
    // the factor is truncated, which also leans the swing flat.
    const double centre = datasheet_frequency(290, 4, 1, kNtscClock);
    // The whole swing must lie between 20 and 30.5 cents. The limits around the centre are uneven,
    // 3 above and 10 below, since truncation pulls the pitch down.
    EXPECT_GT(cents(hi, lo), 27.5 - 7.5);
    EXPECT_LT(cents(hi, lo), 27.5 + 3);
    EXPECT_GT(cents(hi, centre), 3.0);
    EXPECT_LT(cents(lo, centre), -10.0);
}

TEST(Ym2413Modulation, KeyScaleLevelLowersHighOctavesByItsRate)
{
    // Datasheet rates: ksl 1, 2, 3 attenuate 1.5, 3 and 6 dB per octave. The chip works in
    // 0.375 dB steps, so ksl 1 lands within a step of its rate. Measured against ksl 0, whose
    // level also moves a little with pitch.
    struct KslCase { int ksl; double db_per_octave; double tolerance; };
    const KslCase cases[] = {{1, 1.5, 0.9}, {2, 3, 0.4}, {3, 6, 0.6}};
    // Loss in dB from block 3 to block 4 at the same F-number, 364 to 728 Hz; positive means the
    // higher note is quieter, and half the level is about 6 dB.
    auto octave_drop = [](int ksl) {
        double level[2];
        for (int octave = 0; octave < 2; ++octave) {
            std::unique_ptr<Ym2413_Emu> emu(make());
            uint8_t tone[8];
            std::copy(kSineTone, kSineTone + 8, tone);
            tone[3] = uint8_t(ksl << 6);
            write_tone(*emu, tone);
            key_on(*emu, 0, 0, 480, 3 + octave);
            level[octave] = rms(render(*emu, 20000), 1000);
        }
        return 20 * std::log10(level[0] / level[1]);
    };
    const double flat = octave_drop(0);
    EXPECT_LT(std::fabs(flat), 0.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ksl);
        EXPECT_NEAR(octave_drop(c.ksl) - flat, c.db_per_octave, c.tolerance);
    }
}

// --- through the engine: a VGM stream with a YM2413 clock ---------------------------------

namespace {

// The sine user tone on channel 2, F-number 290 in block 4, then a long wait.
vgmtest::Bytes sine_stream(int instrument = 0)
{
    vgmtest::VgmWriter w;
    w.ym2413_clock = 3579545;
    for (int r = 0; r < 8; ++r)
        w.ym2413(r, kSineTone[r]);
    w.ym2413(0x32, instrument << 4);
    w.ym2413(0x12, 290 & 0xFF);
    w.ym2413(0x22, 0x10 | (4 << 1) | (290 >> 8));
    w.wait(44100 * 2);
    return w.end().file();
}

} // namespace

TEST(Ym2413Engine, StreamNoteKeepsItsPitchThroughTheResampler)
{
    vgmtest::EmuPtr emu = vgmtest::open_vgm(sine_stream());
    ASSERT_TRUE(emu);
    // The first 2205 samples, 50 ms, are dropped below as the start of the note, leaving one
    // second. The chip runs at 66,150 Hz, so a wrong ratio in the resampling would show up as a
    // shift in pitch.
    const auto out = vgmtest::render(emu.get(), 2205 + 44100);
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        auto samples = vgmtest::channel(out, side);
        samples.erase(samples.begin(), samples.begin() + 2205);
        const double measured = signal_analysis::zeroCrossingFrequency(samples, 44100);
        EXPECT_LT(std::fabs(signal_analysis::cents(measured, datasheet_frequency(290, 4, 1, kNtscClock))), 1.0)
            << measured;
    }
}

TEST(Ym2413Engine, PatchSetChosenOnTheEmulatorSurvivesTheNextStream)
{
    // A built-in instrument, since the user tone would sound the same in any set.
    const vgmtest::Bytes stream = sine_stream(8);
    auto play = [&](Music_Emu* emu) {
        EXPECT_EQ(cme_load_data(emu, stream.data(), long(stream.size())), nullptr);
        EXPECT_EQ(cme_start_track(emu, 0), nullptr);
        return vgmtest::render(emu, 8000);
    };
    vgmtest::EmuPtr switched(cme_new_emu(cme_vgm_type, 44100));
    vgmtest::EmuPtr from_start(cme_new_emu(cme_vgm_type, 44100));
    vgmtest::EmuPtr standard(cme_new_emu(cme_vgm_type, 44100));
    ASSERT_TRUE(switched && from_start && standard);

    static_cast<Vgm_Emu*>(from_start.get())->set_opll_patchset(2);
    const auto reference = play(from_start.get());
    const auto first = play(switched.get());
    EXPECT_NE(first, reference);
    // switched has just played with the standard set; the following load must take over set 2
    // instead of going back.
    static_cast<Vgm_Emu*>(switched.get())->set_opll_patchset(2); // while loaded
    EXPECT_EQ(play(switched.get()), reference);
    // A third emulator still plays the standard set, so the choice belongs to one emulator and is
    // not shared.
    EXPECT_EQ(play(standard.get()), first);
}

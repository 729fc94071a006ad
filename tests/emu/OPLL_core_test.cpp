/*
 * Drives the OPLL core through its register interface and checks what comes out: patch decoding,
 * envelope states and timing, rhythm mode, mixing, and one long stream compared by checksum. The
 * helpers turn tones and notes into register writes, and time passes in a core as samples are
 * rendered, so counting or collecting samples is also what moves an envelope on. Tests write the
 * tone first, then the key, then render, and compare the samples or the core's own slots, patches
 * and registers. Each test builds its own cores, so no state carries over from one to the next.
 */
#include "emu/OPLL_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The chip makes one sample every 72 clocks: 3579545 / 72 = 49715.9, so kRate is its own rate,
// rounded to a whole number.
constexpr uint64_t kClock = 3579545;
constexpr uint64_t kRate = 49716;

// unique_ptr skips the deleter for a null pointer, so a refused OPLL_new never reaches
// OPLL_delete.
struct CoreDeleter {
    void operator()(OPLL_core* c) const { OPLL_delete(c); }
};
using Core = std::unique_ptr<OPLL_core, CoreDeleter>;

Core make(uint64_t rate = kRate)
{
    Core core(OPLL_new(kClock, rate));
    // EXPECT, because the ASSERT macros return without a value and so cannot be used in a function
    // that returns one.
    EXPECT_NE(core, nullptr);
    return core;
}

// Writes the bytes to consecutive registers from 0, so the position in the list is the register
// number; eight bytes fill the user tone, registers 0 to 7.
void write_tone(OPLL_core* core, std::initializer_list<uint8_t> tone)
{
    uint64_t reg = 0;
    for (uint8_t b : tone)
        OPLL_writeReg(core, reg++, b);
}

// A bare sine: silent modulator, carrier with instant attack, the given decay, sustain level and
// release; sustained envelope.
void write_sine(OPLL_core* core, int carrier_dr = 0, int carrier_sl = 0, int carrier_rr = 15, int carrier_ar = 15)
{
    // Bit 0x20 in the first two bytes selects the sustained envelope, and 0x3F gives the modulator
    // total level 63, its quietest. The last byte packs sustain level and release: sl 4 and rr 10
    // give 0x4A. Channels play this tone because a new core has them on instrument 0, the user
    // tone, and key_on leaves 0x30 + ch alone.
    write_tone(core, {0x20, 0x21, 0x3F, 0x00, 0xF0, uint8_t(carrier_ar << 4 | carrier_dr), 0x00,
                      uint8_t(carrier_sl << 4 | carrier_rr)});
}

void key_on(OPLL_core* core, int ch, int fnumber = 290, int block = 4, bool sustain = false)
{
    // The low byte of the F-number goes first, so the pitch is complete when the key bit arrives.
    // With the defaults, 290 is 0x122: 0x22 goes to 0x10 + ch, then 0x10 | 4 << 1 | 1 = 0x19 to
    // 0x20 + ch.
    OPLL_writeReg(core, 0x10 + ch, fnumber & 0xFF);
    OPLL_writeReg(core, 0x20 + ch, 0x10 | (sustain ? 0x20 : 0) | (block << 1) | (fnumber >> 8));
}

void key_off(OPLL_core* core, int ch, int fnumber = 290, int block = 4, bool sustain = false)
{
    // Block, sustain and the top F-number bit share this register with the key bit, so they must
    // be passed again as they were at key_on; otherwise the release would run at another pitch or
    // rate. The defaults write 0x09.
    OPLL_writeReg(core, 0x20 + ch, (sustain ? 0x20 : 0) | (block << 1) | (fnumber >> 8));
}

// Advances the core by n samples, so tests also call it just to let time pass and drop the result.
std::vector<int> render(OPLL_core* core, int n)
{
    std::vector<int> out(static_cast<size_t>(n));
    for (int& s : out)
        s = OPLL_calc(core);
    return out;
}

double rms(const std::vector<int>& v)
{
    double sum = 0;
    for (int s : v)
        sum += double(s) * s;
    // An empty vector gives 0 instead of a division by zero.
    return v.empty() ? 0 : std::sqrt(sum / double(v.size()));
}

// Samples until the slot leaves `state` (or the limit).
int samples_in_state(OPLL_core* core, int slot, int64_t state, int limit = 20000000)
{
    int n = 0;
    // The limit ends the loop for a state that never finishes, such as a release at rate 0. The
    // result is then the limit itself, and the slot is still in the state.
    while (core->slots[slot].env_state == state && n < limit) {
        OPLL_calc(core);
        ++n;
    }
    return n;
}

// Slots lie in pairs, modulator first: channel 6 has slots 12 and 13. The literal slot 1 in the
// envelope tests is therefore channel 0's carrier.
const opll_slot& carrier(OPLL_core* core, int ch) { return core->slots[2 * ch + 1]; }
const opll_slot& modulator(OPLL_core* core, int ch) { return core->slots[2 * ch]; }

} // namespace

// --- creation and patch data --------------------------------------------------------------

TEST(OpllCore, CreationRefusesClocksBelowOneSampleAndRateZero)
{
    // 71 clocks are one short of a single chip sample; 72 clocks at rate 1, below, is the smallest
    // pair accepted.
    EXPECT_EQ(OPLL_new(71, kRate), nullptr);
    EXPECT_EQ(OPLL_new(kClock, 0), nullptr);
    Core ok(OPLL_new(72, 1));
    EXPECT_NE(ok, nullptr);
}

TEST(OpllCore, NullCoreIsAcceptedWhereAllowed)
{
    OPLL_reset(nullptr);
    OPLL_forceRefresh(nullptr);
    EXPECT_EQ(OPLL_setMask(nullptr, 5), 0u);
    EXPECT_EQ(OPLL_toggleMask(nullptr, 5), 0u);
}

TEST(OpllCore, DumpDecodesEveryFieldOfBothOperators)
{
    // STANDARD instrument 1 (violin).
    const uint8_t dump[16] = {0x71, 0x61, 0x1E, 0x17, 0xD0, 0x78, 0x00, 0x17};
    // p[0] receives the modulator and p[1] the carrier. Byte 0 is 0x71, or 0111 0001: am 0, vib 1,
    // eg 1, ksr 1, multi 1. Byte 3 is shared: 0x17 holds the carrier's ksl 0 and wave 1, then the
    // modulator's wave 0 and feedback 7.
    __OPLL_PATCH p[2];
    OPLL_dump2patch(dump, p);
    struct Field { const char* name; uint64_t got; uint64_t want; };
    const Field fields[] = {
        {"mod am", p[0].am, 0},  {"mod vib", p[0].vib, 1}, {"mod eg", p[0].eg_type, 1}, {"mod ksr", p[0].ksr, 1},
        {"mod multi", p[0].multi, 1}, {"mod ksl", p[0].ksl, 0}, {"mod tl", p[0].tl, 30}, {"mod fb", p[0].fb, 7},
        {"mod ar", p[0].ar, 13}, {"mod dr", p[0].dr, 0}, {"mod sl", p[0].sl, 0}, {"mod rr", p[0].rr, 0},
        {"mod wave", p[0].wave, 0},
        {"car am", p[1].am, 0}, {"car vib", p[1].vib, 1}, {"car eg", p[1].eg_type, 1}, {"car ksr", p[1].ksr, 0},
        {"car multi", p[1].multi, 1}, {"car ksl", p[1].ksl, 0}, {"car wave", p[1].wave, 1},
        {"car ar", p[1].ar, 7}, {"car dr", p[1].dr, 8}, {"car sl", p[1].sl, 1}, {"car rr", p[1].rr, 7},
    };
    for (const auto& f : fields)
        EXPECT_EQ(f.got, f.want) << f.name;
}

TEST(OpllCore, DumpRoundTripKeepsRegisterBitsAndDropsTheUnusedOnes)
{
    const uint8_t dumps[][8] = {
        {0x71, 0x61, 0x1E, 0x17, 0xD0, 0x78, 0x00, 0x17},
        {0xFF, 0xFF, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF}, // every readable bit set
        {0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00}, // only the unread bit 5 of byte 3
    };
    for (const auto& d : dumps) {
        uint8_t in[16] = {};
        std::copy(d, d + 8, in);
        // Filling the unused half with 0xAA shows that the zeros expected in out are written by
        // OPLL_patch2dump and not carried over from the input.
        std::fill(in + 8, in + 16, 0xAA);
        __OPLL_PATCH p[2];
        OPLL_dump2patch(in, p);
        uint8_t out[16];
        OPLL_patch2dump(p, out);
        // Byte 3 loses bit 5, which no patch field holds: the third dump's 0x20 comes back as
        // 0x00, while 0xDF returns unchanged.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], i == 3 ? (in[i] & ~0x20) : in[i]) << "byte " << i;
        for (int i = 8; i < 16; ++i)
            EXPECT_EQ(out[i], 0) << "byte " << i;
    }
}

TEST(OpllCore, DefaultPatchesComeFromTheChosenSet)
{
    // The modulator's total level for instrument 1 differs between the sets (30, 27, 26), so this
    // one field tells which set was read.
    __OPLL_PATCH standard[2], x[2], b[2], wrapped[2];
    OPLL_getDefaultPatch(0, 1, standard);
    OPLL_getDefaultPatch(1, 1, x);
    OPLL_getDefaultPatch(2, 1, b);
    OPLL_getDefaultPatch(4, 1, wrapped); // sets are taken modulo 3
    EXPECT_EQ(standard[0].tl, 30u);
    EXPECT_EQ(x[0].tl, 27u);
    EXPECT_EQ(b[0].tl, 26u);
    EXPECT_EQ(wrapped[0].tl, x[0].tl);
    __OPLL_PATCH user[2];
    OPLL_getDefaultPatch(2, 0, user);
    EXPECT_EQ(user[1].ar, 0u) << "the user instrument of every set is all zero";
}

TEST(OpllCore, SetPatchAndCopyPatchLoadTheInstrumentTable)
{
    Core core = make();
    // 19 instruments of 16 bytes each. Each becomes two patches, so instrument n lands at
    // patches[2n] and patches[2n + 1]: instrument 5 at 10 and 11.
    std::vector<uint8_t> dumps(19 * 16, 0);
    dumps[5 * 16 + 2] = 0x2A; // instrument 5: modulator tl 42
    OPLL_setPatch(core.get(), dumps.data());
    EXPECT_EQ(core->patches[10].tl, 42u);
    // Instrument 1's dump is all zero here, so its modulator level must be 0 after the load.
    EXPECT_EQ(core->patches[2].tl, 0u);

    // Out-of-range fields are held to their register width; out-of-range entries are ignored.
    __OPLL_PATCH wild = {};
    // The values are chosen so that clamping and masking give different answers: 99 & 15 would be
    // 3, 12 & 7 would be 4 and 40 & 15 would be 8, where the test expects 15, 7 and 15.
    wild.multi = 99;
    wild.fb = 12;
    wild.ar = 40;
    OPLL_copyPatch(core.get(), 3, &wild);
    EXPECT_EQ(core->patches[3].multi, 15u);
    EXPECT_EQ(core->patches[3].fb, 7u);
    EXPECT_EQ(core->patches[3].ar, 15u);
    // The table has 38 entries, 0 to 37, so 38 and -1 are the nearest indexes outside it.
    OPLL_copyPatch(core.get(), 38, &wild);
    OPLL_copyPatch(core.get(), -1, &wild);
}

TEST(OpllCore, WriteIoLatchesTheAddressThenWrites)
{
    Core core = make();
    // Port 0 takes the register number and port 1 the data. In 0x5A the high nibble, 5, is the
    // instrument.
    OPLL_writeIO(core.get(), 0, 0x30);
    OPLL_writeIO(core.get(), 1, 0x5A);
    EXPECT_EQ(core->regs[0x30], 0x5A);
    EXPECT_EQ(core->channel_patch[0], 5);
    // 0x70 - 64 = 0x30, so this must overwrite the value written through the ports.
    OPLL_writeReg(core.get(), 0x70, 0x33); // register numbers wrap at 64
    EXPECT_EQ(core->regs[0x30], 0x33);
}

// --- envelope -----------------------------------------------------------------------------

TEST(OpllEnvelope, SustainedToneRunsAttackDecayHoldReleaseFinished)
{
    Core core = make();
    write_sine(core.get(), 8, 4, 8, 10);
    key_on(core.get(), 0);
    EXPECT_EQ(carrier(core.get(), 0).env_state, OPLL_ATTACK);
    EXPECT_GT(samples_in_state(core.get(), 1, OPLL_ATTACK), 10);
    EXPECT_EQ(carrier(core.get(), 0).env_state, OPLL_DECAY);
    samples_in_state(core.get(), 1, OPLL_DECAY);
    EXPECT_EQ(carrier(core.get(), 0).env_state, OPLL_SUSTAIN_HOLD);
    // sl 4 holds 12 dB down (32 steps of 0.375 dB).
    EXPECT_EQ(carrier(core.get(), 0).env_pos >> 15, 32u);
    // About a second at kRate, long enough for a level that crept down to leave the hold state.
    render(core.get(), 50000);
    EXPECT_EQ(carrier(core.get(), 0).env_state, OPLL_SUSTAIN_HOLD);

    key_off(core.get(), 0);
    EXPECT_EQ(carrier(core.get(), 0).env_state, OPLL_RELEASE);
    EXPECT_EQ(modulator(core.get(), 0).env_state, OPLL_SUSTAIN_HOLD) << "only the carrier is released";
    samples_in_state(core.get(), 1, OPLL_RELEASE);
    EXPECT_EQ(carrier(core.get(), 0).env_state, OPLL_FINISHED);
    EXPECT_EQ(render(core.get(), 100), std::vector<int>(100, 0));
}

TEST(OpllEnvelope, PercussiveToneFadesWhileTheKeyIsHeld)
{
    Core core = make();
    write_sine(core.get(), 8, 4, 8);
    // The carrier's byte was 0x21; 0x01 clears the envelope type bit and keeps multi 1, so the
    // pitch does not change.
    OPLL_writeReg(core.get(), 0x01, 0x01); // carrier: percussive envelope
    key_on(core.get(), 0);
    samples_in_state(core.get(), 1, OPLL_ATTACK);
    samples_in_state(core.get(), 1, OPLL_DECAY);
    EXPECT_EQ(carrier(core.get(), 0).env_state, OPLL_SUSTAIN);
    samples_in_state(core.get(), 1, OPLL_SUSTAIN);
    EXPECT_EQ(carrier(core.get(), 0).env_state, OPLL_FINISHED);
    EXPECT_EQ(core->regs[0x20] & 0x10, 0x10) << "still keyed";
}

TEST(OpllEnvelope, SustainLevelTableEndsAt48Decibels)
{
    struct SlCase { int sl; double db; };
    // Each step is worth 3 dB up to 14, which gives 42, but 15 jumps to 48 and not 45. In envelope
    // steps of 0.375 dB that is 128.
    const SlCase cases[] = {{0, 0}, {1, 3}, {7, 21}, {14, 42}, {15, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sl);
        Core core = make();
        write_sine(core.get(), 12, c.sl);
        key_on(core.get(), 0);
        samples_in_state(core.get(), 1, OPLL_ATTACK);
        samples_in_state(core.get(), 1, OPLL_DECAY);
        EXPECT_EQ(carrier(core.get(), 0).env_state, OPLL_SUSTAIN_HOLD);
        // The low 15 bits of env_pos are a fraction, so the shift leaves whole steps of 0.375 dB:
        // sl 7 gives 56 steps, or 21 dB.
        EXPECT_DOUBLE_EQ((carrier(core.get(), 0).env_pos >> 15) * 0.375, c.db);
    }
}

TEST(OpllEnvelope, KeyOffDuringAttackReleasesFromTheSameLoudness)
{
    Core core = make();
    write_sine(core.get(), 0, 0, 6, 3); // slow attack
    key_on(core.get(), 0);
    render(core.get(), 4000);
    ASSERT_EQ(carrier(core.get(), 0).env_state, OPLL_ATTACK);
    // env_out is an attenuation, so it falls as the attack gets louder. The bounds below make sure
    // the key is released part way, neither near silence nor at full level.
    const uint64_t before = carrier(core.get(), 0).env_out;
    ASSERT_LT(before, 200u) << "attack under way";
    ASSERT_GT(before, 10u);
    key_off(core.get(), 0);
    // One sample runs in the release before env_out is compared, hence a small tolerance and not
    // equality.
    OPLL_calc(core.get());
    EXPECT_EQ(carrier(core.get(), 0).env_state, OPLL_RELEASE);
    EXPECT_NEAR(double(carrier(core.get(), 0).env_out), double(before), 4.0);
}

TEST(OpllEnvelope, SecondKeyOnWhileHeldRestartsNothing)
{
    Core core = make();
    write_sine(core.get(), 6, 6, 6);
    key_on(core.get(), 0);
    render(core.get(), 3000);
    // Must be a copy: carrier() returns a reference into the core, and a reference kept here would
    // compare the slot with itself.
    const opll_slot before = carrier(core.get(), 0);
    key_on(core.get(), 0);
    EXPECT_EQ(carrier(core.get(), 0).env_state, before.env_state);
    EXPECT_EQ(carrier(core.get(), 0).env_pos, before.env_pos);
    EXPECT_EQ(carrier(core.get(), 0).phase, before.phase);
}

TEST(OpllEnvelope, EachRateStepDoublesTheSpeed)
{
    // Attack and release times for rates 4-11 at a fixed key: each step halves the time.
    std::vector<int> attack, release;
    for (int rate = 4; rate <= 11; ++rate) {
        Core core = make();
        // The same rate serves as release and attack, with decay and sustain level left at 0.
        write_sine(core.get(), 0, 0, rate, rate);
        key_on(core.get(), 0);
        attack.push_back(samples_in_state(core.get(), 1, OPLL_ATTACK));
        // The key goes up on the sample where the attack ends, so each release is timed from the
        // same starting point.
        key_off(core.get(), 0);
        release.push_back(samples_in_state(core.get(), 1, OPLL_RELEASE));
    }
    for (size_t i = 1; i < attack.size(); ++i) {
        // Index 0 is rate 4, so the trace names the faster rate of the pair: i = 1 compares rate 4
        // with rate 5.
        SCOPED_TRACE(i + 4);
        EXPECT_NEAR(double(attack[i - 1]) / attack[i], 2.0, 0.1);
        EXPECT_NEAR(double(release[i - 1]) / release[i], 2.0, 0.1);
    }
}

TEST(OpllEnvelope, ReleaseRatesFollowSustainAndEnvelopeType)
{
    // rr 15 releases fast; the channel's sustain bit slows it to rate 5; a percussive tone
    // releases at rate 7 whatever its rr (rr 0 would never end).
    auto release_time = [](bool sustain, bool percussive, int rr) {
        Core core = make();
        write_sine(core.get(), 0, 0, rr);
        if (percussive)
            OPLL_writeReg(core.get(), 0x01, 0x01);
        key_on(core.get(), 0, 290, 4, sustain);
        // Attack rate 15 is instant, so a few samples are enough to get past it before the key
        // goes up.
        render(core.get(), 10);
        key_off(core.get(), 0, 290, 4, sustain);
        return samples_in_state(core.get(), 1, OPLL_RELEASE);
    };
    const int fast = release_time(false, false, 15);
    const int sustained = release_time(true, false, 15);
    const int rate5 = release_time(false, false, 5);
    const int percussive = release_time(false, true, 0);
    const int rate7 = release_time(false, false, 7);
    EXPECT_LT(fast * 100, sustained);
    // Exact equality is right here: both runs release at the same rate from the same level, so
    // they must take the same number of samples.
    EXPECT_EQ(sustained, rate5);
    EXPECT_EQ(percussive, rate7);
}

TEST(OpllEnvelope, TimesInSecondsDoNotDependOnTheOutputRate)
{
    auto seconds = [](uint64_t rate) {
        Core core = make(rate);
        write_sine(core.get(), 0, 0, 6, 6);
        key_on(core.get(), 0);
        const int attack = samples_in_state(core.get(), 1, OPLL_ATTACK);
        key_off(core.get(), 0);
        const int release = samples_in_state(core.get(), 1, OPLL_RELEASE);
        // Sample counts grow with the output rate; dividing by it gives seconds, which can be
        // compared. The 2% allowance covers rounding to whole samples and steps.
        return std::make_pair(double(attack) / rate, double(release) / rate);
    };
    const auto native = seconds(kRate), fm = seconds(66150), cd = seconds(44100);
    EXPECT_NEAR(fm.first / native.first, 1.0, 0.02);
    EXPECT_NEAR(cd.first / native.first, 1.0, 0.02);
    EXPECT_NEAR(fm.second / native.second, 1.0, 0.02);
    EXPECT_NEAR(cd.second / native.second, 1.0, 0.02);
}

// --- rhythm mode --------------------------------------------------------------------------

TEST(OpllRhythm, EnteringPutsChannelsSixToEightOnTheDrumPairs)
{
    Core core = make();
    // Bit 0x20 of register 0x0E is the rhythm switch, and bits 0 to 4 key the drums. The drum
    // instruments are 16 to 18, so their patches run from 2 x 16 = 32 to 2 x 18 + 1 = 37.
    OPLL_writeReg(core.get(), 0x0E, 0x20);
    EXPECT_EQ(core->channel_patch[6], 16);
    EXPECT_EQ(core->channel_patch[7], 17);
    EXPECT_EQ(core->channel_patch[8], 18);
    EXPECT_EQ(core->slots[12].patch, &core->patches[32]);
    EXPECT_EQ(core->slots[17].patch, &core->patches[37]);
    // Slots 14 and 16 are modulators in melodic mode. As hi-hat and tom-tom they sound by
    // themselves, so they must count as carriers until rhythm mode ends; the bass drum still uses
    // slot 12 to modulate slot 13.
    EXPECT_EQ(core->slots[14].is_carrier, 1) << "hi-hat";
    EXPECT_EQ(core->slots[16].is_carrier, 1) << "tom-tom";
    EXPECT_EQ(core->slots[12].is_carrier, 0) << "bass drum modulator";

    // Written while the drums own channel 6, so the instrument number has no effect until rhythm
    // mode is left and the register is read again.
    OPLL_writeReg(core.get(), 0x36, 0x30);
    OPLL_writeReg(core.get(), 0x0E, 0x00);
    EXPECT_EQ(core->channel_patch[6], 3) << "back to the instrument in 0x36";
    EXPECT_EQ(core->slots[14].is_carrier, 0);
    EXPECT_EQ(core->slots[16].is_carrier, 0);
}

TEST(OpllRhythm, LeavingWhileTheBassDrumIsKeyedKeepsItUntilTheNextKeyWrite)
{
    Core core = make();
    // Gives channel 6 a pitch without keying it: 0x05 is block 2 with the top F-number bit set, so
    // the F-number is 0x120.
    OPLL_writeReg(core.get(), 0x16, 0x20);
    OPLL_writeReg(core.get(), 0x26, 0x05);
    OPLL_writeReg(core.get(), 0x0E, 0x20);
    // Rhythm mode is entered first with no drum, then bit 0x10 keys the bass drum, so the drum
    // starts on its own instrument.
    OPLL_writeReg(core.get(), 0x0E, 0x30);
    render(core.get(), 500);
    OPLL_writeReg(core.get(), 0x0E, 0x10); // rhythm off, bass drum bit still up
    EXPECT_EQ(core->channel_patch[6], 16);
    EXPECT_NE(carrier(core.get(), 6).env_state, OPLL_FINISHED);
    EXPECT_GT(rms(render(core.get(), 500)), 10.0) << "still sounding";
    OPLL_writeReg(core.get(), 0x0E, 0x00); // finds the key flag clear
    EXPECT_EQ(core->channel_patch[6], 0);
    EXPECT_EQ(carrier(core.get(), 6).env_state, OPLL_FINISHED);
}

TEST(OpllRhythm, VolumeRegistersHoldDrumVolumesInRhythmMode)
{
    Core core = make();
    OPLL_writeReg(core.get(), 0x0E, 0x20);
    OPLL_writeReg(core.get(), 0x36, 0xF5);
    EXPECT_EQ(core->channel_patch[6], 16) << "0x36 ignores its high nibble";
    // A volume nibble counts 4 steps per unit: 5 gives 20 here, and 0x9C below gives 36 and 48.
    // Had the modulator taken the high nibble, F, it would read 60.
    EXPECT_EQ(carrier(core.get(), 6).volume, 20);
    EXPECT_EQ(modulator(core.get(), 6).volume, 0);
    OPLL_writeReg(core.get(), 0x37, 0x9C);
    EXPECT_EQ(core->slots[14].volume, 36) << "hi-hat from the high nibble";
    EXPECT_EQ(core->slots[15].volume, 48) << "snare from the low nibble";
    OPLL_writeReg(core.get(), 0x38, 0x21);
    EXPECT_EQ(core->slots[16].volume, 8) << "tom-tom from the high nibble";
    EXPECT_EQ(core->slots[17].volume, 4) << "cymbal from the low nibble";
    EXPECT_EQ(core->channel_patch[7], 17);
    EXPECT_EQ(core->channel_patch[8], 18);
}

TEST(OpllRhythm, DrumBitsKeyOnOnlyFromReleaseAndCymbalKeepsPhase)
{
    Core core = make();
    OPLL_writeReg(core.get(), 0x17, 0x50);
    OPLL_writeReg(core.get(), 0x18, 0xC0);
    OPLL_writeReg(core.get(), 0x28, 0x01);
    OPLL_writeReg(core.get(), 0x0E, 0x20);
    // 0x28 is the rhythm switch plus the snare bit, 0x08. The snare is slot 15 and the cymbal, bit
    // 0x02, is slot 17.
    OPLL_writeReg(core.get(), 0x0E, 0x28); // snare
    render(core.get(), 300);
    const uint64_t pos = core->slots[15].env_pos;
    const int64_t state = core->slots[15].env_state;
    OPLL_writeReg(core.get(), 0x0E, 0x28); // still held: no retrigger
    EXPECT_EQ(core->slots[15].env_pos, pos);
    EXPECT_EQ(core->slots[15].env_state, state);
    OPLL_writeReg(core.get(), 0x0E, 0x20);
    EXPECT_EQ(core->slots[15].env_state, OPLL_RELEASE);

    const uint64_t cym_phase = core->slots[17].phase;
    // The cymbal has not been keyed yet, but its phase has run since rhythm mode began. It must be
    // nonzero, or the comparison after the key-on could not tell a kept phase from a reset one.
    ASSERT_NE(cym_phase, 0u);
    OPLL_writeReg(core.get(), 0x0E, 0x22);
    EXPECT_EQ(core->slots[17].env_state, OPLL_ATTACK);
    EXPECT_EQ(core->slots[17].phase, cym_phase);
}

// --- mixing -------------------------------------------------------------------------------

TEST(OpllMix, ChannelsAddExactlyAndMuteBitsRemoveThem)
{
    auto play = [](int channels, uint64_t mask) {
        Core core = make();
        write_sine(core.get());
        OPLL_setMask(core.get(), mask);
        // All channels get the same tone and pitch and start before the first sample, so their
        // outputs are equal and the sum is an exact multiple.
        for (int ch = 0; ch < channels; ++ch)
            key_on(core.get(), ch);
        return render(core.get(), 2000);
    };
    const auto one = play(1, 0);
    const auto nine = play(9, 0);
    // 0x1F0 sets bits 4 to 8, five channels, which leaves four of the nine.
    const auto four = play(9, 0x1F0); // channels 4-8 muted
    for (size_t i = 0; i < one.size(); ++i) {
        ASSERT_EQ(nine[i], 9 * one[i]) << i;
        ASSERT_EQ(four[i], 4 * one[i]) << i;
    }
}

TEST(OpllMix, StereoPansAndClipsInsteadOfWrapping)
{
    Core mono = make();
    write_sine(mono.get());
    key_on(mono.get(), 0);
    const auto single = render(mono.get(), 3000); // one channel, centre: v x 8

    Core core = make();
    write_sine(core.get());
    for (int ch = 0; ch < 9; ++ch) {
        OPLL_set_pan(core.get(), ch, 0); // hard left: 255/127 of the value
        key_on(core.get(), ch);
    }
    bool clipped = false;
    for (size_t i = 0; i < single.size(); ++i) {
        int64_t out[2];
        OPLL_calc_stereo(core.get(), out);
        // Undoes the centre gain of 8 to get the channel's own value back.
        const int64_t v = single[i] / 8;
        // The division truncates for each channel before the sum, so the order of operations
        // matters: v = 100 gives 200, then 9 x 200 x 8 = 14400. Clipping starts at v = 228, which
        // gives 457 and 32904.
        const int64_t exact = 9 * (v * 255 / 127) * 8;
        ASSERT_EQ(out[0], std::max<int64_t>(-32768, std::min<int64_t>(32767, exact))) << i;
        ASSERT_EQ(out[1], 0) << i;
        clipped |= exact > 32767;
    }
    EXPECT_TRUE(clipped) << "the fixture should overflow 16 bits";
}

TEST(OpllMix, QualityModeInterpolatesAtTheChipRateAndKeepsThePitch)
{
    Core core = make(44100);
    OPLL_set_quality(core.get(), 1);
    write_sine(core.get());
    key_on(core.get(), 0, 290, 4);
    // The extra 100 samples are the onset, which the loop below skips.
    const auto out = render(core.get(), 44100 + 100);
    int crossings = 0;
    // A negative value means no crossing yet; real times start at 100.
    double first = -1, last = -1;
    for (size_t i = 101; i < out.size(); ++i) {
        if (out[i - 1] < 0 && out[i] >= 0) {
            // Places the crossing between two samples by linear interpolation: -30 followed by 10
            // crosses 0.75 of a sample after the first.
            const double t = double(i - 1) + double(-out[i - 1]) / double(out[i] - out[i - 1]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    // n rising crossings enclose n - 1 periods, so the first and last crossing times give the
    // average pitch over the run.
    const double measured = (crossings - 1) / (last - first) * 44100;
    // F-number x chip rate x 2^block / 2^19, with block 4: about 440 Hz. The limit below is one
    // cent, 1/1200 of an octave.
    const double expected = 290 * (double(kClock) / 72) * 16 / 524288;
    EXPECT_LT(std::fabs(1200 * std::log2(measured / expected)), 1.0) << measured;
}

TEST(OpllMix, BufferRenderingMatchesSampleBySampleRendering)
{
    // Random register writes (rhythm mode switched on and off, mutes, user tone changes) between
    // runs of random length: the block renderer must give exactly what single calls give.
    for (uint64_t rate : {kRate, uint64_t(66150)}) {
        SCOPED_TRACE(rate);
        Core single = make(rate), buffered = make(rate);
        unsigned seed = 99;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        std::vector<int16_t> buf(3000);
        for (int step = 0; step < 400; ++step) {
            const int writes = 1 + next() % 6;
            for (int w = 0; w < writes; ++w) {
                // Registers 0 to 0x38. Number and data are drawn once into variables, because both
                // cores must receive the same write.
                const uint64_t reg = next() % 0x39;
                uint64_t data = next() & 0xFF;
                // Rhythm mode is forced off for steps 0 to 99 and on for 100 to 199, then off and
                // on again, so both modes get long runs.
                if (reg == 0x0E)
                    data = (step / 100) % 2 ? (data | 0x20) : (data & 0x1F);
                OPLL_writeReg(single.get(), reg, data);
                OPLL_writeReg(buffered.get(), reg, data);
            }
            if (step % 50 == 49) {
                const uint64_t mask = next() & 0x3FFF;
                OPLL_setMask(single.get(), mask);
                OPLL_setMask(buffered.get(), mask);
            }
            // At most 1499 samples; with stride 2 the last one lands at index 2996, inside the
            // 3000 of buf.
            const size_t n = 1 + next() % 1499;
            OPLL_calc_buffer(buffered.get(), buf.data(), n, 2);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(buf[2 * i], OPLL_calc(single.get())) << "step " << step << " sample " << i;
        }
    }
}

TEST(OpllCore, ExtremeClocksAndRatesWithRandomWritesStayWithinBounds)
{
    // Run under the sanitizers: any table index, shift or step out of range shows up here.
    struct RateCase { uint64_t clock; uint64_t rate; };
    // The cases stretch the ratio of chip samples to output samples both ways: 72 Hz at 192000 is
    // one chip sample for 192000 outputs, and 2147483647 Hz at 8000 is about 3728 chip samples for
    // each output.
    const RateCase cases[] = {{72, 1}, {72, 192000}, {2147483647, 8000}, {3579545, 1000}, {3579545, 400000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clock << " Hz clock, " << c.rate << " Hz");
        Core core(OPLL_new(c.clock, c.rate));
        ASSERT_NE(core, nullptr);
        unsigned seed = 7;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        std::vector<int16_t> buf(300);
        for (int step = 0; step < 60; ++step) {
            for (int w = 0; w < 8; ++w)
                OPLL_writeReg(core.get(), next() & 0x3F, next() & 0xFF);
            // Random writes alone would set the key bit half the time; forcing 0x10 keys some
            // channel in every step, with random sustain, block and top F-number bit.
            OPLL_writeReg(core.get(), 0x20 + next() % 9, 0x10 | (next() & 0x2F));
            OPLL_writeReg(core.get(), 0x0E, next() & 0x3F);
            OPLL_calc_buffer(core.get(), buf.data(), buf.size(), 1);
            int64_t stereo[2];
            OPLL_calc_stereo(core.get(), stereo);
            EXPECT_LE(std::llabs(stereo[0]), 32768);
            if (step == 30)
                OPLL_reset_patch(core.get(), int(next() % 3));
        }
        // Quality mode renders every chip sample: a few output samples are enough.
        OPLL_set_quality(core.get(), 1);
        for (int i = 0; i < 4; ++i) {
            OPLL_calc(core.get());
            int64_t stereo[2];
            OPLL_calc_stereo(core.get(), stereo);
        }
    }
}

// --- output of a fixed busy stream --------------------------------------------------------

namespace {

struct Golden_case {
    uint64_t rate;
    uint64_t quality;
    int patch_set;
    bool stereo;
    uint64_t checksum; // FNV-1a over every rendered 16-bit sample
};

// Renders a fixed, busy register stream: notes on every instrument with random volumes, blocks,
// sustain bits and pitch changes, user tones rewritten at random (vibrato, tremolo, feedback,
// half-sine and every envelope rate included), rhythm mode entered and left with the drums keyed
// in between, mutes, live patch-set switches, and gaps of up to 6000 samples in which notes die
// out. Runs are of awkward lengths, through single calls and the buffer renderer alike.
uint64_t render_busy_stream(const Golden_case& gc, int steps)
{
    Core core(OPLL_new(kClock, gc.rate));
    OPLL_reset_patch(core.get(), gc.patch_set);
    OPLL_set_quality(core.get(), gc.quality);
    // Spreads the sources over the pan range, wrapping at 256: source 6 gets 222 and source 7 gets
    // 3. This shows in the stereo cases.
    for (uint64_t source = 0; source < 14; ++source)
        OPLL_set_pan(core.get(), source, (source * 37) % 256);

    uint32_t seed = 2413;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so they are dropped before
        // the remainder is taken. The number and order of the calls decide the whole stream:
        // adding or moving one changes every checksum.
        return (seed >> 8) % n;
    };
    uint64_t hash = 1469598103934665603u;
    auto add = [&hash](int64_t sample) {
        // Masking to 16 bits makes a sample hash alike whether it comes as int, int64_t or
        // int16_t: -1 is 0xFFFF in each case.
        hash = (hash ^ (uint64_t(sample) & 0xFFFF)) * 1099511628211u;
    };
    // Room for the longest run, 6000 samples, at the larger stride, 2.
    std::vector<int16_t> buf(2 * 6000);
    const uint32_t lengths[] = {1, 3, 50, 127, 128, 129, 700, 2500, 6000};

    for (int step = 0; step < steps; ++step) {
        // Rhythm mode is wanted in steps 90 to 159 of every 160. The switch itself happens only
        // when a write to 0x0E is drawn, so the mode changes at varying moments.
        const bool rhythm = step % 160 >= 90;
        const uint32_t writes = 1 + next(4);
        for (uint32_t w = 0; w < writes; ++w) {
            const uint32_t c = next(9);
            const uint32_t kind = next(100);
            if (kind < 35) { // a note
                const uint32_t f = next(512), block = next(8);
                OPLL_writeReg(core.get(), 0x30 + c, next(256));
                OPLL_writeReg(core.get(), 0x10 + c, f & 0xFF);
                OPLL_writeReg(core.get(), 0x20 + c, 0x10 | next(2) << 5 | block << 1 | f >> 8);
            } else if (kind < 55) { // key off, keeping block and F-number
                // 0x2F clears the key bit and keeps the rest: 0x39 becomes 0x29, with the sustain
                // bit still set for the release.
                OPLL_writeReg(core.get(), 0x20 + c, core->regs[0x20 + c] & 0x2F);
            } else if (kind < 65) { // pitch change while sounding
                OPLL_writeReg(core.get(), 0x10 + c, next(256));
            } else if (kind < 77) { // user tone
                OPLL_writeReg(core.get(), next(8), next(256));
            } else if (kind < 90) { // rhythm register
                OPLL_writeReg(core.get(), 0x0E, (rhythm ? 0x20 : 0) | next(32));
            } else if (kind < 94) {
                // Three draws out of four clear the mask, so muted sources come back and the
                // stream does not fall silent.
                OPLL_setMask(core.get(), next(4) == 0 ? next(0x4000) : 0);
            } else if (kind < 96) {
                OPLL_reset_patch(core.get(), int(next(3)));
                OPLL_forceRefresh(core.get());
            } else { // a drum volume or the user tone's key scaling
                // In melodic mode the same write sets the instrument and volume of channels 6 to
                // 8.
                OPLL_writeReg(core.get(), 0x36 + next(3), next(256));
            }
        }
        const uint32_t n = lengths[next(sizeof lengths / sizeof lengths[0])];
        // Stereo runs draw no stride, so after the first longer run their writes differ from those
        // of a mono case.
        if (gc.stereo) {
            for (uint32_t i = 0; i < n; ++i) {
                int64_t out[2];
                OPLL_calc_stereo(core.get(), out);
                add(out[0]);
                add(out[1]);
            }
        } else if (n < 50) {
            // Lengths 1 and 3 go through single calls, and 50 and above through the buffer
            // renderer, so the core must carry its state correctly from one path to the other.
            for (uint32_t i = 0; i < n; ++i)
                add(OPLL_calc(core.get()));
        } else {
            const size_t stride = 1 + next(2);
            OPLL_calc_buffer(core.get(), buf.data(), n, stride);
            // Only the positions that were rendered are hashed; at stride 2 the slots between them
            // are skipped.
            for (uint32_t i = 0; i < n; ++i)
                add(buf[i * stride]);
        }
    }
    return hash;
}

} // namespace

TEST(OpllGolden, BusyStreamRendersExactlyTheRecordedOutput)
{
    // Recorded from the reference rendering: any change to the sound shows up here, so speed work
    // can be checked against it bit for bit.
    const Golden_case cases[] = {
        {66150, 0, 0, false, 13044642273416798873u},
        {49716, 0, 1, false, 6865575802689906273u},
        {44100, 0, 2, false, 17619863865175531313u},
        {8000, 0, 0, false, 6384479094160086465u},
        {22050, 1, 1, false, 8608149365216983801u},
        {66150, 0, 2, true, 9119108382540860019u},
        {44100, 1, 0, true, 3245797780181896954u},
    };
    for (const Golden_case& gc : cases) {
        SCOPED_TRACE(testing::Message() << gc.rate << " Hz, quality " << gc.quality << ", set " << gc.patch_set
                                        << (gc.stereo ? ", stereo" : ", mono"));
        // 150 steps still reach rhythm mode, from step 90 on, while 600 enter it four times. The
        // step count is part of the recording: another count gives another checksum.
        EXPECT_EQ(render_busy_stream(gc, gc.stereo ? 150 : 600), gc.checksum);
    }
}

#include "emu/Ym2612_Emu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double kClock = 7670453.0; // NTSC Mega Drive
constexpr double kRate = 66150.0; // 1.5 x 44,100: the rate the player runs the chip at
constexpr double kPi = 3.14159265358979323846;

// Register offsets of operators 1-4: operators 2 and 3 are crossed in the chip.
const int kOpOffset[4] = { 0, 8, 4, 12 };

struct Op {
    int tl = 0;
    int ar = 31;
    int d1r = 0;
    int d2r = 0;
    int sl = 0;
    int rr = 15;
    int mul = 1;
    int dt = 0;
    int rs = 0;
    bool am = false;
};

struct Chip {
    Ym2612_Emu emu;

    explicit Chip(double rate = kRate, double clock = kClock)
    {
        EXPECT_EQ(emu.set_rate(rate, clock), nullptr);
    }

    // Channel register of channel ch (0-5).
    void reg(int ch, int addr, int data)
    {
        if (ch < 3)
            emu.write0(addr + ch, data);
        else
            emu.write1(addr + ch - 3, data);
    }

    void op(int ch, int n, const Op& o)
    {
        int base = kOpOffset[n];
        reg(ch, 0x30 + base, (o.dt << 4) | o.mul);
        reg(ch, 0x40 + base, o.tl);
        reg(ch, 0x50 + base, (o.rs << 6) | o.ar);
        reg(ch, 0x60 + base, (o.am ? 0x80 : 0) | o.d1r);
        reg(ch, 0x70 + base, o.d2r);
        reg(ch, 0x80 + base, (o.sl << 4) | o.rr);
    }

    void patch(int ch, int alg, int fb, const Op ops[4])
    {
        reg(ch, 0xB0, (fb << 3) | alg);
        for (int n = 0; n < 4; ++n)
            op(ch, n, ops[n]);
    }

    // One operator sounding alone through algorithm 7; the others stay silent.
    void sine(int ch, const Op& carrier = Op())
    {
        Op quiet;
        quiet.tl = 127;
        Op ops[4] = { quiet, quiet, quiet, carrier };
        patch(ch, 7, 0, ops);
    }

    void freq(int ch, int fnumber, int block)
    {
        reg(ch, 0xA4, (block << 3) | (fnumber >> 8));
        reg(ch, 0xA0, fnumber & 0xFF);
    }

    // ops: bit 0 operator 1 ... bit 3 operator 4.
    void key(int ch, int ops) { emu.write0(0x28, (ops << 4) | (ch < 3 ? ch : ch + 1)); }

    std::vector<short> render(int pairs)
    {
        std::vector<short> buf(2 * (size_t)pairs, 0);
        emu.run(pairs, buf.data());
        return buf;
    }
};

std::vector<double> left(const std::vector<short>& pairs)
{
    std::vector<double> l;
    for (size_t i = 0; i < pairs.size(); i += 2)
        l.push_back(pairs[i]);
    return l;
}

int peak(const std::vector<short>& buf)
{
    int p = 0;
    for (short s : buf)
        p = std::max(p, std::abs((int)s));
    return p;
}

// Fundamental from the upward zero crossings, interpolated between samples.
double measure_frequency(const std::vector<double>& x, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            double t = (i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) / (last - first) * rate;
}

double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

// Amplitude at one frequency through a Hann window (so the fundamental does not leak into
// the harmonics), normalised so that a sine of amplitude A gives about A.
double goertzel(const std::vector<double>& x, double f, double rate)
{
    double w = 2 * kPi * f / rate, coeff = 2 * std::cos(w), s1 = 0, s2 = 0;
    const double n = (double)x.size();
    for (size_t i = 0; i < x.size(); ++i) {
        double v = x[i] * 2 * (0.5 - 0.5 * std::cos(2 * kPi * i / n));
        double s = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / x.size();
}

// Envelope: the largest magnitude in each window of `window` pairs (left channel).
std::vector<double> envelope(const std::vector<short>& pairs, int window)
{
    std::vector<double> env;
    for (size_t i = 0; i + 2 * window <= pairs.size(); i += 2 * window) {
        int p = 0;
        for (int k = 0; k < window; ++k)
            p = std::max(p, std::abs((int)pairs[i + 2 * k]));
        env.push_back(p);
    }
    return env;
}

double db(double ratio) { return 20 * std::log10(ratio); }

double datasheet_frequency(int fnumber, int block, int mul, double clock = kClock)
{
    double multiple = mul ? mul : 0.5;
    return fnumber * clock * std::ldexp(1.0, block) / (144.0 * std::ldexp(1.0, 21)) * multiple;
}

// A 1,003 Hz tone at key code 23: its magnitude repeats every 33 pairs, so a window of 33 pairs
// always holds a peak.
void test_tone(Chip& chip, int ch)
{
    chip.freq(ch, 1234, 5);
}

// -------------------------------------------------------------------------------------------
// Rates

TEST(Ym2612SetRate, RejectsRatesTheTablesCannotHold)
{
    struct Case {
        double rate, clock;
    };
    const Case cases[] = {
        { 0, kClock }, { -44100, kClock }, { NAN, kClock }, { INFINITY, kClock },
        { kRate, kRate }, { kRate, 1000 }, { kRate, NAN }, { kRate, INFINITY },
        { 100, kClock }, // far below the chip's own rate: steps would overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.clock);
        Ym2612_Emu emu;
        vorple_err_t err = emu.set_rate(c.rate, c.clock);
        ASSERT_NE(err, nullptr);
        EXPECT_GT(std::strlen(err), 0u);
    }
}

TEST(Ym2612SetRate, RejectedRateKeepsThePlayingChip)
{
    Chip chip;
    chip.sine(0);
    chip.freq(0, 1081, 4);
    chip.key(0, 8);
    chip.render(100);
    Chip twin;
    twin.sine(0);
    twin.freq(0, 1081, 4);
    twin.key(0, 8);
    twin.render(100);

    EXPECT_NE(chip.emu.set_rate(0, kClock), nullptr);
    EXPECT_EQ(chip.render(2000), twin.render(2000));
}

TEST(Ym2612SetRate, NewRateResetsTheChip)
{
    Chip chip;
    chip.sine(0);
    chip.freq(0, 1081, 4);
    chip.key(0, 8);
    ASSERT_GT(peak(chip.render(1000)), 3000);
    ASSERT_EQ(chip.emu.set_rate(44100, kClock), nullptr);
    EXPECT_EQ(peak(chip.render(1000)), 0);
}

// -------------------------------------------------------------------------------------------
// Pitch

TEST(Ym2612Pitch, FundamentalFollowsFnumberBlockAndMultiple)
{
    struct Case {
        int fnumber, block, mul;
        double rate, clock;
    };
    const Case cases[] = {
        { 1081, 4, 1, kRate, kClock }, // A4
        { 644, 2, 1, kRate, kClock },
        { 1500, 6, 3, kRate, kClock },
        { 700, 3, 0, kRate, kClock }, // MUL 0 is half
        { 2047, 5, 2, kRate, kClock },
        { 900, 4, 7, 44100, 7680000 },
        { 1081, 4, 1, kClock / 144, kClock }, // the chip's own rate
        { 1081, 4, 1, kRate, 7680000 }, // A4 as compiled streams write it for their header clock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "F " << c.fnumber << " block " << c.block << " MUL " << c.mul);
        Chip chip(c.rate, c.clock);
        Op carrier;
        carrier.mul = c.mul;
        chip.sine(1, carrier);
        chip.freq(1, c.fnumber, c.block);
        chip.key(1, 8);
        double f = measure_frequency(left(chip.render((int)c.rate)), c.rate);
        EXPECT_NEAR(cents(f, datasheet_frequency(c.fnumber, c.block, c.mul, c.clock)), 0, 1.0);
    }
}

TEST(Ym2612Pitch, DetuneShiftsByTheDatasheetStep)
{
    // F 1081 block 4 has key code 18; the detune steps there are 0, 3, 6 and 9 (DT 4-7 negative).
    struct Case {
        int dt, step;
    };
    const Case cases[] = { { 0, 0 }, { 1, 3 }, { 2, 6 }, { 3, 9 }, { 5, -3 }, { 7, -9 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        Chip chip;
        Op carrier;
        carrier.dt = c.dt;
        carrier.mul = 2;
        chip.sine(0, carrier);
        chip.freq(0, 1081, 4);
        chip.key(0, 8);
        double f = measure_frequency(left(chip.render(66150)), kRate);
        // The step adds to (F << block) / 2, in the units of the chip's 20-bit phase.
        double expected = (1081 * 16 / 2.0 + c.step) * 2 * kClock / 144.0 / std::ldexp(1.0, 20);
        EXPECT_NEAR(cents(f, expected), 0, 0.3);
    }
}

TEST(Ym2612Pitch, SecondPortReachesChannelsFourToSix)
{
    for (int ch = 3; ch < 6; ++ch) {
        SCOPED_TRACE(ch);
        Chip chip;
        chip.sine(ch);
        chip.freq(ch, 1081, 4);
        chip.key(ch, 8);
        double f = measure_frequency(left(chip.render(66150)), kRate);
        EXPECT_NEAR(cents(f, datasheet_frequency(1081, 4, 1)), 0, 1.0);
    }
}

TEST(Ym2612Pitch, ChannelThreeSpecialModeGivesEachOperatorItsOwnFrequency)
{
    // Operator 1 takes A9/AD, 2 AA/AE, 3 A8/AC, 4 the channel's own A2/A6.
    struct Case {
        int op, lo, hi;
    };
    const Case cases[] = { { 0, 0xA9, 0xAD }, { 1, 0xAA, 0xAE }, { 2, 0xA8, 0xAC }, { 3, 0xA2, 0xA6 } };
    const int fnumbers[4] = { 600, 700, 800, 900 };
    for (bool special : { true, false }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "special " << special << " operator " << c.op + 1);
            Chip chip;
            Op ops[4];
            chip.patch(2, 7, 0, ops);
            chip.emu.write0(0x27, special ? 0x40 : 0);
            for (int k = 0; k < 4; ++k) {
                chip.emu.write0(cases[k].hi, (4 << 3) | (fnumbers[k] >> 8));
                chip.emu.write0(cases[k].lo, fnumbers[k] & 0xFF);
            }
            chip.key(2, 1 << c.op);
            double f = measure_frequency(left(chip.render(66150)), kRate);
            int fnumber = special ? fnumbers[c.op] : fnumbers[3];
            EXPECT_NEAR(cents(f, datasheet_frequency(fnumber, 4, 1)), 0, 1.0);
        }
    }
}

TEST(Ym2612Pitch, SwitchingSpecialModeLiveRetunesOperators)
{
    Chip chip;
    Op ops[4];
    chip.patch(2, 7, 0, ops);
    chip.freq(2, 1000, 4);
    chip.emu.write0(0xAD, (4 << 3) | (500 >> 8));
    chip.emu.write0(0xA9, 500 & 0xFF);
    chip.key(2, 1); // operator 1 only
    double normal = measure_frequency(left(chip.render(33075)), kRate);
    chip.emu.write0(0x27, 0x40);
    double special = measure_frequency(left(chip.render(33075)), kRate);
    EXPECT_NEAR(cents(normal, datasheet_frequency(1000, 4, 1)), 0, 1.0);
    EXPECT_NEAR(cents(special, datasheet_frequency(500, 4, 1)), 0, 1.0);
}

// -------------------------------------------------------------------------------------------
// Key on and off

TEST(Ym2612Key, KeyOnRestartsOnlyFromRelease)
{
    Op carrier;
    carrier.d1r = 4;
    carrier.sl = 3;
    carrier.rr = 6;
    auto start = [&](Chip& chip) {
        chip.sine(0, carrier);
        test_tone(chip, 0);
        chip.key(0, 8);
    };

    Chip held, rekeyed, released;
    start(held);
    start(rekeyed);
    start(released);
    std::vector<short> a = held.render(3000);
    rekeyed.render(1500);
    rekeyed.key(0, 8); // still decaying: ignored
    std::vector<short> b = rekeyed.render(1500);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin() + 3000));

    released.render(1500);
    released.key(0, 0);
    released.render(200);
    released.key(0, 8); // from release: phase and attack restart
    std::vector<short> c = released.render(1300);
    EXPECT_EQ(c[0], 0); // phase 0 is a sine zero
    EXPECT_EQ(c[1], 0);
    EXPECT_NE(a[2 * 1700], 0);
    EXPECT_GT(peak(c), 3000);
}

TEST(Ym2612Key, KeyOffReleasesAndAZeroAttackRateStaysSilent)
{
    Chip chip;
    chip.sine(0);
    test_tone(chip, 0);
    chip.key(0, 8);
    EXPECT_GT(peak(chip.render(500)), 4000);
    chip.key(0, 0);
    chip.render(3000); // RR 15 falls to silence within a few hundred pairs
    EXPECT_EQ(peak(chip.render(500)), 0);

    Chip slow;
    Op never;
    never.ar = 0;
    slow.sine(0, never);
    test_tone(slow, 0);
    slow.key(0, 8);
    EXPECT_EQ(peak(slow.render(20000)), 0);
}

TEST(Ym2612Key, FourthChannelAndPortOneGlobalsAreIgnored)
{
    Chip chip;
    for (int ch = 0; ch < 6; ++ch) {
        chip.sine(ch);
        test_tone(chip, ch);
    }
    chip.emu.write0(0x28, 0xF3); // channel bits 3: no channel
    chip.emu.write0(0x28, 0xF7);
    chip.emu.write1(0x28, 0xF0); // globals live on port 0 only
    chip.emu.write1(0x28, 0xF4);
    chip.emu.write0(0x33, 0x01); // fourth-channel operator and channel registers
    chip.emu.write0(0xA3, 0x11);
    chip.emu.write0(0xB3, 0x07);
    EXPECT_EQ(peak(chip.render(2000)), 0);
}

// -------------------------------------------------------------------------------------------
// Algorithms

// Carriers per algorithm by operator number (bit 0 = operator 1), from the chip's diagrams.
const int kCarriers[8] = { 8, 8, 8, 8, 10, 14, 14, 15 };

// Modulation edges of the diagrams: kEdges[alg][from] = bit set of operators it modulates.
const int kEdges[8][4] = {
    { 2, 4, 8, 0 }, { 4, 4, 8, 0 }, { 8, 4, 8, 0 }, { 2, 8, 8, 0 },
    { 2, 0, 8, 0 }, { 14, 0, 0, 0 }, { 2, 0, 0, 0 }, { 0, 0, 0, 0 },
};

TEST(Ym2612Algorithm, OnlyCarriersReachTheOutput)
{
    for (int alg = 0; alg < 8; ++alg) {
        for (int n = 0; n < 4; ++n) {
            SCOPED_TRACE(testing::Message() << "algorithm " << alg << " operator " << n + 1);
            Chip chip;
            Op ops[4];
            for (int k = 0; k < 4; ++k)
                ops[k].tl = k == n ? 0 : 127;
            chip.patch(0, alg, 0, ops);
            test_tone(chip, 0);
            chip.key(0, 15);
            bool carrier = (kCarriers[alg] >> n) & 1;
            int p = peak(chip.render(2000));
            if (carrier)
                EXPECT_NEAR(p, 4095, 40);
            else
                EXPECT_EQ(p, 0);
        }
    }
}

TEST(Ym2612Algorithm, CarrierOnlyPatchIsAudibleModulatorOnlyPatchSilent)
{
    for (int alg = 0; alg < 8; ++alg) {
        SCOPED_TRACE(alg);
        int carriers = 0;
        Op carrier_only[4], modulator_only[4];
        for (int k = 0; k < 4; ++k) {
            bool is_carrier = (kCarriers[alg] >> k) & 1;
            carriers += is_carrier;
            carrier_only[k].tl = is_carrier ? 0 : 127;
            modulator_only[k].tl = is_carrier ? 127 : 0;
        }
        Chip a, b;
        a.patch(0, alg, 0, carrier_only);
        b.patch(0, alg, 0, modulator_only);
        test_tone(a, 0);
        test_tone(b, 0);
        a.key(0, 15);
        b.key(0, 15);
        // In-phase carriers add up; operator 1 of algorithm 7 lags by one pair.
        EXPECT_NEAR(peak(a.render(4000)), 4095 * carriers, 60 * carriers);
        EXPECT_EQ(peak(b.render(4000)), 0);
    }
}

// Operator `from` changes the output while `blocked` is silenced exactly when some path of the
// diagram leads from it to the output around `blocked`.
bool reaches_output(int alg, int from, int blocked)
{
    if (from == blocked)
        return false;
    if ((kCarriers[alg] >> from) & 1)
        return true;
    for (int to = 0; to < 4; ++to)
        if (((kEdges[alg][from] >> to) & 1) && reaches_output(alg, to, blocked))
            return true;
    return false;
}

TEST(Ym2612Algorithm, ModulatorsFollowTheDiagramConnections)
{
    for (int alg = 0; alg < 8; ++alg) {
        for (int blocked = 0; blocked < 4; ++blocked) {
            for (int from = 0; from < 4; ++from) {
                if (from == blocked)
                    continue;
                SCOPED_TRACE(testing::Message() << "algorithm " << alg << " operator " << from + 1
                                                << " with operator " << blocked + 1 << " silenced");
                std::vector<short> out[2];
                for (int loud = 0; loud < 2; ++loud) {
                    Chip chip;
                    Op ops[4];
                    for (int k = 0; k < 4; ++k) {
                        ops[k].mul = k + 1;
                        ops[k].tl = k == blocked ? 127 : 20;
                    }
                    ops[from].tl = loud ? 0 : 127;
                    chip.patch(0, alg, 0, ops);
                    test_tone(chip, 0);
                    chip.key(0, 15);
                    out[loud] = chip.render(600);
                }
                EXPECT_EQ(out[0] != out[1], reaches_output(alg, from, blocked));
            }
        }
    }
}

TEST(Ym2612Algorithm, FeedbackZeroIsAPureSineAndSevenIsRich)
{
    struct Case {
        int fb;
        bool rich;
    };
    const Case cases[] = { { 0, false }, { 7, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fb);
        Chip chip;
        Op quiet, loud;
        quiet.tl = 127;
        Op ops[4] = { loud, quiet, quiet, quiet };
        chip.patch(0, 7, c.fb, ops);
        chip.freq(0, 1081, 4);
        chip.key(0, 1);
        std::vector<double> x = left(chip.render(66150));
        double f = datasheet_frequency(1081, 4, 1);
        double fundamental = goertzel(x, f, kRate);
        double harmonics = goertzel(x, 2 * f, kRate) + goertzel(x, 3 * f, kRate);
        if (c.rich)
            EXPECT_GT(harmonics / fundamental, 0.3);
        else
            EXPECT_LT(harmonics / fundamental, 0.001);
    }
}

TEST(Ym2612Algorithm, RewritingTheSameAlgorithmKeepsTheAttackResume)
{
    // After an algorithm change the next key-on starts its attack from silence; rewriting the
    // register with the algorithm it already holds does not.
    auto rekey_peak = [](std::vector<int> b0_writes) {
        Op carrier;
        carrier.ar = 8;
        carrier.rr = 2;
        Chip chip;
        chip.sine(0, carrier); // algorithm 7, FB 0
        test_tone(chip, 0);
        chip.key(0, 8);
        chip.render(60000);
        chip.key(0, 0);
        chip.render(500);
        for (int b0 : b0_writes)
            chip.reg(0, 0xB0, b0);
        chip.key(0, 8);
        return peak(chip.render(200));
    };
    EXPECT_GT(rekey_peak({ 7 }), 3000); // resumes near the level it had
    EXPECT_EQ(rekey_peak({ 6, 7 }), 0); // a slow attack from silence
}

// -------------------------------------------------------------------------------------------
// Envelope

// Attack length, in seconds, of a full attack at rate r (0-63).
double attack_seconds(int r)
{
    return 399128.0 * 144.0 / (kClock * (1 + 0.25 * (r & 3)) * std::ldexp(1.0, (r >> 2) - 1));
}

// Time for 96 dB of decay or release at rate r.
double decay_seconds(int r)
{
    return 5514396.0 * 144.0 / (kClock * (1 + 0.25 * (r & 3)) * std::ldexp(1.0, (r >> 2) - 1));
}

// First window index whose envelope passes `level` (rising or falling).
int crossing(const std::vector<double>& env, double level, bool rising, size_t from = 0)
{
    for (size_t i = from; i < env.size(); ++i)
        if (rising ? env[i] >= level : env[i] <= level)
            return (int)i;
    return -1;
}

TEST(Ym2612Envelope, AttackTimeFollowsTheRate)
{
    const int window = 33; // one cycle of the test tone
    for (int ar : { 6, 8, 9, 12 }) {
        SCOPED_TRACE(ar);
        Chip chip;
        Op carrier;
        carrier.ar = ar;
        chip.sine(0, carrier);
        test_tone(chip, 0);
        chip.key(0, 8);
        double total = attack_seconds(2 * ar + 2); // key code 23 at RS 0 adds 23 >> 3
        std::vector<double> env = envelope(chip.render((int)(total * kRate * 1.2)), window);
        // The attack curve falls as (1 - x)^8 in envelope units of 4096: -6 dB at x = 1 - 16^(-1/8).
        int i = crossing(env, 4095 / 2.0, true);
        ASSERT_GE(i, 0);
        double measured = (i + 0.5) * window / kRate;
        EXPECT_NEAR(measured / (total * (1 - std::pow(16.0, -1.0 / 8))), 1.0, 0.03);
        EXPECT_GT(env.back(), 4000);
    }
}

TEST(Ym2612Envelope, ReleaseTimeFollowsTheRate)
{
    const int window = 33;
    for (int rr : { 3, 4, 5, 7 }) {
        SCOPED_TRACE(rr);
        Chip chip;
        Op carrier;
        carrier.rr = rr;
        chip.sine(0, carrier);
        test_tone(chip, 0);
        chip.key(0, 8);
        chip.render(200);
        chip.key(0, 0);
        double total = decay_seconds(4 * rr + 2 + 2);
        // Release is linear in dB: 24 dB take a quarter of the 96 dB time.
        std::vector<double> env = envelope(chip.render((int)(total / 4 * kRate * 1.1)), window);
        int i = crossing(env, 4095 * std::pow(10.0, -24 / 20.0), false);
        ASSERT_GE(i, 0);
        EXPECT_NEAR((i + 0.5) * window / kRate / (total / 4), 1.0, 0.03);
    }
}

TEST(Ym2612Envelope, DecayStopsAtTheSustainLevel)
{
    struct Case {
        int sl;
        double level; // of full scale
    };
    const Case cases[] = { { 0, 1.0 }, { 1, std::pow(10.0, -3 / 20.0) }, { 5, std::pow(10.0, -15 / 20.0) },
        { 14, std::pow(10.0, -42 / 20.0) }, { 15, 0.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sl);
        Chip chip;
        Op carrier;
        carrier.d1r = 31;
        carrier.sl = c.sl;
        chip.sine(0, carrier);
        test_tone(chip, 0);
        chip.key(0, 8);
        chip.render(2000);
        EXPECT_NEAR(peak(chip.render(2000)), 4095 * c.level, 4095 * c.level * 0.03 + 1);
    }
}

TEST(Ym2612Envelope, TotalLevelAttenuatesThreeQuartersOfADecibelPerStep)
{
    for (int tl : { 0, 8, 20, 40, 80 }) {
        SCOPED_TRACE(tl);
        Chip chip;
        Op carrier;
        carrier.tl = tl;
        chip.sine(0, carrier);
        test_tone(chip, 0);
        chip.key(0, 8);
        chip.render(200);
        double expected = 4095 * std::pow(10.0, -0.75 * tl / 20);
        EXPECT_NEAR(peak(chip.render(2000)), expected, expected * 0.03 + 1);
    }
}

TEST(Ym2612Envelope, RateScalingSpeedsUpHighNotes)
{
    // RS 3 adds the whole key code to the rate: block 7 against block 1 is 6 octaves, 24 rate
    // steps, six doublings of speed.
    // The multiple leaves the key code alone; it only keeps both tones audible and measurable.
    auto release_pairs = [](int block, int mul, int window, int pairs) {
        Chip chip;
        Op carrier;
        carrier.rs = 3;
        carrier.rr = 1;
        carrier.mul = mul;
        chip.sine(0, carrier);
        chip.freq(0, 512, block); // fkey 0: key code = 4 x block
        chip.key(0, 8);
        chip.render(200);
        chip.key(0, 0);
        std::vector<double> env = envelope(chip.render(pairs), window);
        return (crossing(env, 4095 / 4.0, false) + 0.5) * window;
    };
    double low = release_pairs(1, 15, 400, 400000);
    double high = release_pairs(7, 1, 40, 10000);
    EXPECT_NEAR(low / high, 64.0, 64.0 * 0.05);
}

TEST(Ym2612Envelope, KeyOffDuringAttackReleasesFromTheLevelReached)
{
    Chip chip;
    Op carrier;
    carrier.ar = 7;
    carrier.rr = 3;
    chip.sine(0, carrier);
    test_tone(chip, 0);
    chip.key(0, 8);
    std::vector<double> before = envelope(chip.render(20000), 33);
    ASSERT_GT(before.back(), 300);
    ASSERT_LT(before.back(), 3000); // still attacking
    chip.key(0, 0);
    std::vector<double> after = envelope(chip.render(330), 33);
    // The attack's attenuation carries over to the release scale: no jump either way.
    EXPECT_NEAR(db(after.front() / before.back()), 0, 0.5);
    EXPECT_LE(after.back(), after.front());
}

TEST(Ym2612Envelope, SsgRepeatRunsTheEnvelopeOnceMore)
{
    // A fast attack and decay to silence: without SSG-EG, or with hold, one swell; with the
    // repeat mode the envelope starts over once and ends plainly after that.
    struct Case {
        int ssg;
        int swells;
    };
    const Case cases[] = { { 0x00, 1 }, { 0x08, 2 }, { 0x09, 1 }, { 0x07, 1 } }; // bit 3 clear: off
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssg);
        Chip chip;
        Op carrier;
        carrier.ar = 20;
        carrier.d1r = 20;
        carrier.d2r = 31;
        carrier.sl = 15;
        chip.sine(0, carrier);
        chip.reg(0, 0x90 + kOpOffset[3], c.ssg);
        test_tone(chip, 0);
        chip.key(0, 8);
        std::vector<double> env = envelope(chip.render(66150), 33);
        int swells = 0;
        bool loud = false;
        for (double v : env) {
            if (!loud && v > 2000) {
                ++swells;
                loud = true;
            } else if (loud && v < 100) {
                loud = false;
            }
        }
        EXPECT_EQ(swells, c.swells);
        EXPECT_LT(env.back(), 1);
    }
}

TEST(Ym2612Envelope, SsgEnvelopesSoundTheSameHoweverTheRunIsCut)
{
    // A finished envelope is silent: the renderer skips a channel whose carriers have all
    // finished, so a finished operator that still sounded would play on only until the
    // current run ends. Shapes with the alternate bit end their cycles inverted.
    for (int ssg = 0x08; ssg <= 0x0F; ++ssg) {
        SCOPED_TRACE(ssg);
        Op carrier;
        carrier.ar = 20;
        carrier.d1r = 20;
        carrier.d2r = 31;
        carrier.sl = 15;
        Chip whole, cut;
        for (Chip* chip : { &whole, &cut }) {
            chip->sine(0, carrier);
            chip->reg(0, 0x90 + kOpOffset[3], ssg);
            test_tone(*chip, 0);
            chip->key(0, 8);
        }
        const int kPairs = 66150;
        std::vector<short> a = whole.render(kPairs);
        std::vector<short> b;
        for (int done = 0; done < kPairs; done += 500) {
            std::vector<short> part = cut.render(std::min(500, kPairs - done));
            b.insert(b.end(), part.begin(), part.end());
        }
        long same = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
        EXPECT_EQ(same, (long)a.size()) << "first difference at pair " << same / 2;
        // Both end silent, and stay so.
        EXPECT_EQ(peak(std::vector<short>(a.end() - 2000, a.end())), 0);
        EXPECT_EQ(peak(whole.render(2000)), 0);
    }
}

// -------------------------------------------------------------------------------------------
// DAC enable

TEST(Ym2612Dac, EnableSilencesAndFreezesChannelSix)
{
    auto start = [](Chip& chip) {
        Op carrier;
        carrier.d1r = 3;
        carrier.sl = 4;
        for (int ch : { 0, 5 }) {
            chip.sine(ch, carrier);
            test_tone(chip, ch);
            chip.key(ch, 8);
        }
        chip.emu.mute_voices(1); // listen to channel 6
    };
    Chip plain, gated;
    start(plain);
    start(gated);
    std::vector<short> a = plain.render(3000);
    std::vector<short> b1 = gated.render(1000);
    gated.emu.write0(0x2B, 0x80);
    EXPECT_EQ(peak(gated.render(5000)), 0);
    gated.emu.write0(0x2A, 0x40); // a DAC level leaves FM alone
    gated.emu.write0(0x2B, 0x00);
    std::vector<short> b2 = gated.render(2000);
    b1.insert(b1.end(), b2.begin(), b2.end());
    EXPECT_EQ(a, b1); // resumed exactly where it stopped
}

TEST(Ym2612Dac, EnableLeavesTheOtherChannelsPlaying)
{
    Chip chip, reference;
    for (Chip* c : { &chip, &reference }) {
        for (int ch = 0; ch < 5; ++ch) {
            c->sine(ch);
            c->freq(ch, 600 + 100 * ch, 4);
            c->key(ch, 8);
        }
    }
    chip.emu.write0(0x2B, 0x80);
    chip.emu.write0(0x2A, 0xFF);
    EXPECT_EQ(chip.render(3000), reference.render(3000));
}

// -------------------------------------------------------------------------------------------
// LFO

// Level swing of the tone over `seconds`, in dB, and the LFO frequency read from it.
struct Swing {
    double depth_db;
    double rate_hz;
};

Swing am_swing(int lfo, int ams, bool am_on, double seconds)
{
    Chip chip;
    Op carrier;
    carrier.am = am_on;
    chip.sine(0, carrier);
    test_tone(chip, 0);
    chip.reg(0, 0xB4, 0xC0 | (ams << 4));
    chip.emu.write0(0x22, 0x08 | lfo);
    chip.key(0, 8);
    chip.render(200);
    const int window = 33;
    std::vector<double> env = envelope(chip.render((int)(seconds * kRate)), window);
    double hi = *std::max_element(env.begin(), env.end());
    double lo = *std::min_element(env.begin(), env.end());
    double mid = (hi + lo) / 2;
    double first = -1, last = -1;
    int rises = 0;
    for (size_t i = 1; i < env.size(); ++i) {
        if (env[i - 1] < mid && env[i] >= mid) {
            if (first < 0)
                first = i;
            last = i;
            ++rises;
        }
    }
    double rate = rises > 1 ? (rises - 1) / ((last - first) * window / kRate) : 0;
    return { db(hi / std::max(lo, 1.0)), rate };
}

TEST(Ym2612Lfo, AmplitudeModulationDepthFollowsAms)
{
    struct Case {
        int ams;
        bool am_on;
        double depth_db;
    };
    // The LFO swings 503 envelope units (11.8 dB), shifted right by 4, 1 or 0 for AMS 1-3.
    const Case cases[] = { { 3, true, 11.79 }, { 2, true, 5.88 }, { 1, true, 0.73 }, { 0, true, 0 },
        { 3, false, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "AMS " << c.ams << " AM " << c.am_on);
        Swing s = am_swing(7, c.ams, c.am_on, 0.5);
        EXPECT_NEAR(s.depth_db, c.depth_db, 0.15);
    }
}

TEST(Ym2612Lfo, FrequencyFollowsRegister22)
{
    struct Case {
        int lfo;
        double hz;
    };
    const Case cases[] = { { 0, 3.98 }, { 3, 6.37 }, { 5, 9.63 }, { 7, 72.2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lfo);
        Swing s = am_swing(c.lfo, 3, true, c.hz < 10 ? 2.2 : 0.5);
        EXPECT_NEAR(s.rate_hz, c.hz, c.hz * 0.02);
    }
}

TEST(Ym2612Lfo, PitchModulationDepthFollowsPms)
{
    // The step factor is 256 + (511 x sin x depth) >> 10 over 256, floored, so the swing is
    // wider downwards: PMS 7 (depth 24) spans 244/256 to 267/256.
    struct Case {
        int pms;
        int fastest, slowest; // of 256
    };
    const Case cases[] = { { 0, 0, 0 }, { 3, 257, 254 }, { 6, 261, 250 }, { 7, 267, 244 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pms);
        Chip chip;
        chip.sine(0);
        chip.freq(0, 1081, 4);
        chip.reg(0, 0xB4, 0xC0 | c.pms);
        chip.emu.write0(0x22, 0x08 | 0); // 3.98 Hz: slow beside the tone, so each cycle is steady
        chip.key(0, 8);
        // Period by period over an LFO cycle: the longest and shortest cycles give the swing.
        std::vector<double> x = left(chip.render(20000));
        std::vector<double> t;
        for (size_t i = 1; i < x.size(); ++i)
            if (x[i - 1] < 0 && x[i] >= 0)
                t.push_back((i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]));
        double shortest = 1e9, longest = 0;
        for (size_t i = 1; i < t.size(); ++i) {
            shortest = std::min(shortest, t[i] - t[i - 1]);
            longest = std::max(longest, t[i] - t[i - 1]);
        }
        double nominal = kRate / datasheet_frequency(1081, 4, 1);
        if (c.pms == 0) {
            EXPECT_NEAR(1200 * std::log2(nominal / shortest), 0, 1.0);
            EXPECT_NEAR(1200 * std::log2(longest / nominal), 0, 1.0);
        } else {
            EXPECT_NEAR(1200 * std::log2(nominal / shortest), 1200 * std::log2(c.fastest / 256.0), 1.5);
            EXPECT_NEAR(1200 * std::log2(longest / nominal), 1200 * std::log2(256.0 / c.slowest), 1.5);
        }
    }
}

TEST(Ym2612Lfo, VibratoKeepsHighNotesInTune)
{
    // 19.5 kHz: a phase step above a quarter of the sample rate, where a 32-bit product of step
    // and modulation factor would lose its top bits. PMS 1 moves the pitch by a few cents at most.
    Chip chip;
    Op carrier;
    carrier.mul = 4;
    chip.sine(0, carrier);
    chip.freq(0, 1500, 7);
    chip.reg(0, 0xB4, 0xC0 | 1);
    chip.emu.write0(0x22, 0x08 | 7);
    chip.key(0, 8);
    double f = measure_frequency(left(chip.render(66150)), kRate);
    EXPECT_NEAR(cents(f, datasheet_frequency(1500, 7, 4)), 0, 5.0);
}

TEST(Ym2612Lfo, ClearingBitThreeResetsTheLfoSettingItOnlyChangesSpeed)
{
    auto start = [](Chip& chip) {
        Op carrier;
        carrier.am = true;
        chip.sine(0, carrier);
        test_tone(chip, 0);
        chip.reg(0, 0xB4, 0xC0 | (3 << 4)); // AM only: pitch modulation would move the phases
        chip.key(0, 8);
    };
    Chip reset_lfo, fresh_lfo, kept_lfo;
    start(reset_lfo);
    start(fresh_lfo);
    start(kept_lfo);
    reset_lfo.emu.write0(0x22, 0x0F);
    kept_lfo.emu.write0(0x22, 0x0F);
    reset_lfo.render(1234);
    fresh_lfo.render(1234);
    kept_lfo.render(1234);

    reset_lfo.emu.write0(0x22, 0x00); // off: position back to 0
    reset_lfo.emu.write0(0x22, 0x0E);
    fresh_lfo.emu.write0(0x22, 0x0E); // first start, from 0
    kept_lfo.emu.write0(0x22, 0x0E); // new speed, same position
    std::vector<short> r = reset_lfo.render(5000);
    EXPECT_EQ(r, fresh_lfo.render(5000));
    EXPECT_NE(r, kept_lfo.render(5000));
}

TEST(Ym2612Lfo, OffLeavesNotesSteady)
{
    Swing s = am_swing(7, 3, true, 0.5);
    ASSERT_GT(s.depth_db, 10);
    Chip chip;
    Op carrier;
    carrier.am = true;
    chip.sine(0, carrier);
    test_tone(chip, 0);
    chip.reg(0, 0xB4, 0xC0 | (3 << 4) | 7);
    chip.emu.write0(0x22, 0x0F);
    chip.emu.write0(0x22, 0x07); // bit 3 clear: LFO off
    chip.key(0, 8);
    chip.render(200);
    std::vector<double> env = envelope(chip.render(20000), 33);
    EXPECT_LT(db(*std::max_element(env.begin(), env.end()) / *std::min_element(env.begin(), env.end())), 0.05);
}

// -------------------------------------------------------------------------------------------
// Timers

// First pair at which channel 3 sounds, rendering one pair per call as a player would between
// closely spaced writes.
int csm_onset(int mode, int timer_a, int pairs)
{
    Chip chip;
    chip.sine(2);
    chip.freq(2, 1081, 4);
    chip.emu.write0(0x24, timer_a >> 2);
    chip.emu.write0(0x25, timer_a & 3);
    chip.emu.write0(0x27, mode);
    for (int i = 0; i < pairs; ++i) {
        short pair[2] = { 0, 0 };
        chip.emu.run(1, pair);
        if (pair[0] != 0)
            return i;
    }
    return -1;
}

TEST(Ym2612Timer, CsmKeysChannelThreeOnWhenTimerAOverflows)
{
    for (int ta : { 0, 500, 1000 }) {
        SCOPED_TRACE(ta);
        // Timer A counts 1024 - TA periods of 144 clocks.
        double expected = (1024 - ta) * 144.0 / kClock * kRate;
        int onset = csm_onset(0x81, ta, 2000);
        EXPECT_NEAR(onset, expected, 3.0);
    }
}

TEST(Ym2612Timer, NoKeyOnWithoutCsmOrWithTheTimerStopped)
{
    EXPECT_EQ(csm_onset(0x01, 1000, 1000), -1); // running, not CSM
    EXPECT_EQ(csm_onset(0x80, 1000, 1000), -1); // CSM, timer stopped
    EXPECT_EQ(csm_onset(0x82, 1000, 1000), -1); // timer B does not key on
}

TEST(Ym2612Timer, ShortPeriodsKeepRunningForLong)
{
    // A 1-tick timer overflows several times per step of six pairs; the count must not drift.
    Chip chip;
    chip.emu.write0(0x24, 0xFF);
    chip.emu.write0(0x25, 0x03);
    chip.emu.write0(0x26, 0xFF);
    chip.emu.write0(0x27, 0x0F);
    std::vector<short> buf(2 * 66150);
    for (int s = 0; s < 200; ++s)
        chip.emu.run(66150, buf.data());
    chip.emu.write0(0x27, 0x00);
    chip.sine(2);
    chip.freq(2, 1081, 4);
    EXPECT_EQ(peak(chip.render(100)), 0);
    chip.emu.write0(0x27, 0x81);
    EXPECT_GT(peak(chip.render(300)), 3000);
}

// -------------------------------------------------------------------------------------------
// Output

TEST(Ym2612Output, StereoMasksRouteEachChannel)
{
    struct Case {
        int b4;
        bool left, right;
    };
    const Case cases[] = { { 0xC0, true, true }, { 0x80, true, false }, { 0x40, false, true }, { 0x00, false, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b4);
        Chip chip;
        chip.sine(4);
        test_tone(chip, 4);
        chip.reg(4, 0xB4, c.b4);
        chip.key(4, 8);
        std::vector<short> out = chip.render(1000);
        int l = 0, r = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            l = std::max(l, std::abs((int)out[i]));
            r = std::max(r, std::abs((int)out[i + 1]));
        }
        EXPECT_EQ(l > 4000, c.left);
        EXPECT_EQ(r > 4000, c.right);
        EXPECT_EQ(l == 0, !c.left);
        EXPECT_EQ(r == 0, !c.right);
    }
}

TEST(Ym2612Output, RunAddsToTheBufferAndSaturates)
{
    Chip solo, mixed;
    for (Chip* c : { &solo, &mixed }) {
        c->sine(0);
        test_tone(*c, 0);
        c->key(0, 8);
    }
    std::vector<short> alone = solo.render(1000);
    std::vector<short> buf(2000, 30000);
    mixed.emu.run(1000, buf.data());
    for (size_t i = 0; i < buf.size(); ++i)
        ASSERT_EQ(buf[i], std::min(32767, 30000 + alone[i])) << i;
}

TEST(Ym2612Output, SixLoudChannelsClipInsteadOfWrapping)
{
    Chip chip;
    Op loud;
    Op ops[4] = { loud, loud, loud, loud };
    for (int ch = 0; ch < 6; ++ch) {
        chip.patch(ch, 7, 0, ops);
        test_tone(chip, ch);
        chip.key(ch, 15);
    }
    std::vector<short> out = chip.render(4000);
    int hi = *std::max_element(out.begin(), out.end());
    int lo = *std::min_element(out.begin(), out.end());
    EXPECT_EQ(hi, 32767);
    EXPECT_EQ(lo, -32768);
    // A wrapped sum would jump by about 65536 between neighbouring samples of one side.
    for (size_t i = 2; i < out.size(); ++i)
        ASSERT_LT(std::abs(out[i] - out[i - 2]), 40000) << i;
}

TEST(Ym2612Output, MutedChannelsStaySilentThroughResetAndRateChange)
{
    Chip chip;
    chip.emu.mute_voices(1 << 3);
    auto play = [&] {
        chip.sine(3);
        test_tone(chip, 3);
        chip.key(3, 8);
        return peak(chip.render(1000));
    };
    EXPECT_EQ(play(), 0);
    chip.emu.reset();
    EXPECT_EQ(play(), 0);
    ASSERT_EQ(chip.emu.set_rate(44100, kClock), nullptr);
    EXPECT_EQ(play(), 0);
    chip.emu.mute_voices(0);
    chip.emu.reset();
    EXPECT_GT(play(), 4000);
}

TEST(Ym2612Output, NonPositivePairCountsTouchNothing)
{
    // Channel 3 keyed by CSM after 30 pairs: empty runs must neither render nor run the timer.
    int expected = csm_onset(0x81, 1000, 200);
    ASSERT_GT(expected, 0);

    Chip chip;
    chip.sine(2);
    chip.freq(2, 1081, 4);
    chip.emu.write0(0x24, 1000 >> 2);
    chip.emu.write0(0x25, 1000 & 3);
    chip.emu.write0(0x27, 0x81);
    short guard[4] = { 11, 22, 33, 44 };
    for (int i = 0; i < 100; ++i) {
        chip.emu.run(0, guard);
        chip.emu.run(-5, guard);
    }
    EXPECT_EQ(guard[0], 11);
    EXPECT_EQ(guard[3], 44);
    int onset = -1;
    for (int i = 0; i < 200 && onset < 0; ++i) {
        short pair[2] = { 0, 0 };
        chip.emu.run(1, pair);
        if (pair[0] != 0)
            onset = i;
    }
    EXPECT_EQ(onset, expected);
}

TEST(Ym2612Output, ResetSilencesAndRestoresDefaults)
{
    Chip chip;
    chip.sine(0);
    test_tone(chip, 0);
    chip.reg(0, 0xB4, 0x00); // both outputs off
    chip.emu.write0(0x22, 0x0F);
    chip.key(0, 8);
    chip.render(500);
    chip.emu.reset();
    EXPECT_EQ(peak(chip.render(500)), 0);

    // After reset both outputs are on and the registers accept the same values again.
    Chip fresh;
    for (Chip* c : { &chip, &fresh }) {
        c->sine(0);
        test_tone(*c, 0);
        c->key(0, 8);
    }
    EXPECT_EQ(chip.render(2000), fresh.render(2000));
}

} // namespace

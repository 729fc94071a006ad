/*
 * Drives the emulated AY sound chip through its registers, renders it into a Band_Buffer and
 * checks the samples. Pitches and loudness are measured on about a second of settled output, while
 * envelope and noise steps are read one by one at computed sample positions. The expected values
 * come from the clock, the volume table and a small model of the envelope. Other tests run two
 * chips, two buffers or two ways of splitting time and demand identical samples. Chip and buffer
 * advance in frames: register writes carry a clock within the frame, the chip ends its frame
 * first, then the buffer, and only then are samples read.
 */
#include "emu/Ay_Apu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "emu/support/ApuRender.h"
#include "emu/support/SignalAnalysis.h"

namespace {

constexpr long kOutputRate = 44100;
constexpr long kPsgClockHz = 3579545;
constexpr double kAyClockHz = kPsgClockHz / 2.0; // the AY runs at half the PSG clock
// In PSG clocks: about 5.6 ms, or 246 output samples.
constexpr int kFrameClocks = 20000;
constexpr int kLatency = band_widest_impulse / 2 + 1; // samples from a step to the output

// Amplitude for each 4-bit level, out of 255. The tests compare ratios to level 15, so the overall
// gain of the chip does not matter.
const int kAmpTable[16] = {0, 2, 3, 4, 6, 8, 11, 16, 23, 32, 45, 64, 90, 128, 180, 255};

// Registers of channel A and the shared ones. Level registers of B and C follow kLevelA, and the
// tone period pairs follow each other in steps of two.
enum { kFineA = 0, kCoarseA = 1, kNoise = 6, kMixer = 7, kLevelA = 8, kEnvFine = 11, kEnvCoarse = 12, kShape = 13 };

using signal_analysis::cents;
using signal_analysis::goertzelAmplitude;
using signal_analysis::toDouble;
using signal_analysis::zeroCrossingFrequency;

struct AyFixture : testing::Test {
    Band_Buffer buf;
    Ay_Apu apu;

    void SetUp() override
    {
        ASSERT_EQ(buf.set_sample_rate(kOutputRate, 50), nullptr);
        buf.clock_rate(kPsgClockHz);
        apu.output(&buf);
    }

    // Writes land at clock 0 of the next frame to be run, so settings made between two renders
    // take effect together.
    void reg(int addr, int data) { apu.write(0, addr, data); }
    void tonePeriod(int channel, int tp)
    {
        // The period is split over two registers: 1000 is 0x3E8, so 0xE8 goes to the fine one and
        // 3 to the coarse one.
        reg(channel * 2, tp & 0xFF);
        reg(channel * 2 + 1, tp >> 8);
    }

    std::vector<int16_t> render(long samples) { return renderApu(apu, buf, kFrameClocks, samples); }

    std::vector<double> steadySecond()
    {
        // The first fifth of a second is thrown away: it holds the jump from the register writes,
        // which the high-pass needs time to remove.
        render(kOutputRate / 5);
        return toDouble(render(kOutputRate));
    }

    // Output of a constant full level (tone and noise off, level 15), with no high-pass.
    double fullLevel()
    {
        buf.bass_freq(0);
        reg(kMixer, 0x3F);
        reg(kLevelA, 15);
        render(500);
        double level = render(1).back();
        // The reset drops the registers set here, so a test has to call this before it writes its
        // own.
        apu.reset();
        buf.clear();
        return level;
    }
};

double rms(const std::vector<double>& s)
{
    double e = 0.0;
    for (double x : s)
        e += x * x;
    return std::sqrt(e / s.size());
}

TEST_F(AyFixture, ToneChannelsPlayClockOver16TP)
{
    // From the largest 12-bit period, 27.3 Hz, down to 7, which gives 15,980 Hz and is the
    // shortest that still sounds as a wave.
    const int periods[] = {4095, 1000, 257, 254, 100, 30, 7};
    for (int channel = 0; channel < 3; channel++) {
        for (int tp : periods) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << " TP " << tp);
            apu.reset();
            buf.clear();
            tonePeriod(channel, tp);
            // Mixer bits are active low: for channel 1 this gives 0x3D, which clears bit 1 and so
            // enables tone B alone.
            reg(kMixer, 0x3F & ~(1 << channel));
            reg(kLevelA + channel, 15);
            double expect = kAyClockHz / (16.0 * tp);
            double measured = zeroCrossingFrequency(steadySecond(), kOutputRate);
            EXPECT_LT(std::fabs(cents(measured, expect)), 1.0) << measured << " Hz for " << expect << " Hz";
        }
    }
}

TEST_F(AyFixture, CoarseRegisterKeepsOnlyFourBits)
{
    // Fine 0x01, coarse 0xF1: the high nibble of the coarse byte is not part of the period.
    reg(kFineA, 0x01);
    reg(kCoarseA, 0xF1);
    reg(kMixer, 0x3E);
    reg(kLevelA, 15);
    // Period 0x101 is 257, about 435 Hz. With the high nibble kept it would be 0xF101, below 2 Hz.
    double expect = kAyClockHz / (16.0 * 0x101);
    EXPECT_LT(std::fabs(cents(zeroCrossingFrequency(steadySecond(), kOutputRate), expect)), 1.0);
}

TEST_F(AyFixture, PeriodWritesKeepTheToneRunning)
{
    // Rewriting the period, as a vibrato does, must not restart the count: the same value
    // written every 1,000 clocks changes nothing, and a new one takes over from the last flip.
    Ay_Apu ref;
    Band_Buffer other;
    ASSERT_EQ(other.set_sample_rate(kOutputRate, 50), nullptr);
    other.clock_rate(kPsgClockHz);
    ref.output(&other);
    for (Ay_Apu* a : {&apu, &ref}) {
        a->write(0, 0, 300 & 0xFF);
        a->write(0, 1, 300 >> 8);
        a->write(0, 7, 0x3E);
        a->write(0, 8, 15);
    }
    std::vector<int16_t> a;
    std::vector<int16_t> b;
    while (a.size() < 5000) {
        for (int t = 0; t < kFrameClocks; t += 1000) {
            apu.write(t, 0, 300 & 0xFF);
            apu.write(t, 1, 300 >> 8);
        }
        // Both chips run the same frame before the next round of writes, so the two vectors stay
        // equally long and can be compared whole.
        for (auto* pair : {&a, &b}) {
            Ay_Apu& chip = pair == &a ? apu : ref;
            Band_Buffer& out = pair == &a ? buf : other;
            chip.end_frame(kFrameClocks);
            out.end_frame(kFrameClocks);
            size_t at = pair->size();
            pair->resize(at + out.samples_avail());
            out.read_samples(pair->data() + at, out.samples_avail());
        }
    }
    EXPECT_EQ(a, b);
}

TEST_F(AyFixture, LevelsFollowTheVolumeTable)
{
    const int tp = 254;
    const double freq = kAyClockHz / (16.0 * tp);
    tonePeriod(1, tp);
    reg(kMixer, 0x3D);
    reg(kLevelA + 1, 15);
    const double full = goertzelAmplitude(steadySecond(), freq, kOutputRate);
    ASSERT_GT(full, 3000.0);
    for (int level = 0; level < 15; level++) {
        SCOPED_TRACE(level);
        reg(kLevelA + 1, level);
        double ratio = goertzelAmplitude(steadySecond(), freq, kOutputRate) / full;
        // One unit of the table is 1/255, about 0.0039, so the tolerance is just over one unit.
        EXPECT_NEAR(ratio, kAmpTable[level] / 255.0, 0.004);
    }
}

TEST_F(AyFixture, TonesAtOrBelowAHundredAndNineClocksBecomeAHalfLevel)
{
    // The clocks counted here are PSG clocks per half wave. Period 6 gives 96 and would be a tone
    // of 18,643 Hz; period 7 gives 112 and is the first above the limit.
    const double full = fullLevel();
    ASSERT_GT(full, 5000.0);
    buf.bass_freq(0);

    // Period 6 x 16 = 96 clocks: a constant level at half volume; 0 counts as 1 (16 clocks).
    reg(kMixer, 0x3E);
    reg(kLevelA, 15);
    std::vector<int16_t> s;
    // Only names the iterator pair's type; decltype does not evaluate the call. The iterators
    // point into s, so range has to be taken again after each new render.
    decltype(std::minmax_element(s.begin(), s.end())) range;
    for (int tp : {6, 1, 0}) {
        SCOPED_TRACE(tp);
        tonePeriod(0, tp);
        render(500);
        s = render(3000);
        range = std::minmax_element(s.begin(), s.end());
        EXPECT_LE(*range.second - *range.first, 1);
        EXPECT_NEAR(s.back(), full * (255 >> 1) / 255, full * 0.01);
    }

    // Period 7 x 16 = 112 clocks: a square wave.
    tonePeriod(0, 7);
    render(500);
    s = render(3000);
    range = std::minmax_element(s.begin(), s.end());
    EXPECT_GT(*range.second - *range.first, full / 4);
}

TEST_F(AyFixture, MixerSilencesWhatItDisables)
{
    // A, B, C play distinct pitches; each mixer value must let through exactly the enabled tones.
    const int tps[3] = {254, 400, 637};
    for (int ch = 0; ch < 3; ch++) {
        tonePeriod(ch, tps[ch]);
        reg(kLevelA + ch, 15);
    }
    reg(kNoise, 5);
    const int mixers[] = {0x38, 0x3E, 0x3D, 0x3B, 0x3C, 0x3F, 0xFF, 0x30, 0x36, 0x00};
    for (int mixer : mixers) {
        SCOPED_TRACE(mixer);
        reg(kMixer, mixer);
        std::vector<double> s = steadySecond();
        for (int ch = 0; ch < 3; ch++) {
            double amp = goertzelAmplitude(s, kAyClockHz / (16.0 * tps[ch]), kOutputRate);
            // Bits 0 to 2 switch tones and bits 3 to 5 noise, a set bit meaning off. Mixer 0x36
            // leaves tone and noise on for A only. A channel with both on gets no amplitude check,
            // as the noise chops its tone.
            bool toneOn = !(mixer >> ch & 1);
            bool noiseOn = !(mixer >> (ch + 3) & 1);
            if (toneOn && !noiseOn) {
                EXPECT_GT(amp, 3000.0) << "channel " << ch;
            } else if (!toneOn) {
                EXPECT_LT(amp, 150.0) << "channel " << ch;
            }
        }
        bool anyNoise = (~mixer & 0x38) != 0;
        if (mixer == 0x3F || mixer == 0xFF) {
            // Everything off: each channel holds a constant level, which the high-pass removes.
            double worst = 0.0;
            for (double x : s)
                worst = std::max(worst, std::fabs(x));
            EXPECT_LT(worst, 2.0);
        } else if (anyNoise && (mixer & 0x07) == 0x07) {
            EXPECT_GT(rms(s), 1000.0); // noise alone still sounds
        }
    }
}

TEST_F(AyFixture, AfterResetNothingSoundsWhateverTheLevels)
{
    for (int ch = 0; ch < 3; ch++) {
        tonePeriod(ch, 100 + ch);
        reg(kLevelA + ch, 15);
    }
    // The mixer is deliberately left unwritten: its state in a new chip has to keep all three
    // tones off, whose steady levels the high-pass then removes.
    std::vector<double> s = steadySecond();
    double worst = 0.0;
    for (double x : s)
        worst = std::max(worst, std::fabs(x));
    EXPECT_LT(worst, 2.0);
}

// Datasheet envelope: bit 3 continue, bit 2 attack, bit 1 alternate, bit 0 hold.
int envelopeLevel(int shape, int step)
{
    // Steps count from the write of the shape, 16 to a cycle. Shape 14 rises, then falls: step 18
    // is position 2 of cycle 1, level 13. Shape 11 falls once, then alternate turns the held 0
    // into 15.
    const bool cont = shape & 8, attack = shape & 4, alternate = shape & 2, hold = shape & 1;
    const int cycle = step / 16;
    const int pos = step % 16;
    if (cycle == 0)
        return attack ? pos : 15 - pos;
    if (!cont)
        return 0;
    if (hold) {
        int last = attack ? 15 : 0;
        return alternate ? 15 - last : last;
    }
    bool rising = attack;
    if (alternate && (cycle & 1))
        rising = !rising;
    return rising ? pos : 15 - pos;
}

TEST_F(AyFixture, EnvelopeShapesFollowTheDatasheet)
{
    const double full = fullLevel();
    const int kEnvPeriod = 100; // 100 x 32 clocks per step, about 39 samples
    // The buffer's factor is samples per clock times 65536. 3,200 clocks come to about 39.4
    // samples; taking the ratio from the buffer keeps the positions in step with it over a hundred
    // steps.
    const double samplesPerStep = kEnvPeriod * 32.0 * buf.clock_rate_factor(kPsgClockHz) / 65536.0;
    // Six full cycles and a bit, so repeating, alternating and holding shapes all show what they
    // do after the first cycle.
    const int kSteps = 100;
    // Shapes 0-15, and bytes with high bits set, which the 4-bit register drops.
    const int written[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xF2, 0x1E};
    for (int data : written) {
        const int shape = data & 15;
        SCOPED_TRACE(testing::Message() << "shape " << data);
        apu.reset();
        buf.clear();
        buf.bass_freq(0);
        reg(kMixer, 0x3F); // tone and noise off: the output is the envelope itself
        reg(kLevelA, 0x10);
        reg(kEnvFine, kEnvPeriod);
        reg(kEnvCoarse, 0);
        // Written last, because this write starts the envelope: step 0 then begins with period and
        // level already in place.
        reg(kShape, data);
        std::vector<int16_t> s = render((long)((kSteps + 1) * samplesPerStep) + kLatency);
        for (int step = 0; step < kSteps; step++) {
            // The middle of the step, some 20 samples from either edge, moved on by the delay of
            // the buffer's filter. The extra step rendered above keeps the last index inside s.
            long i = std::lround((step + 0.5) * samplesPerStep) + kLatency;
            double expect = full * kAmpTable[envelopeLevel(shape, step)] / 255.0;
            ASSERT_NEAR(s[i], expect, full * 0.01 + 2) << "step " << step;
        }
    }
}

TEST_F(AyFixture, WritingTheShapeRestartsTheEnvelope)
{
    const double full = fullLevel();
    const int kEnvPeriod = 100;
    const double samplesPerStep = kEnvPeriod * 32.0 * buf.clock_rate_factor(kPsgClockHz) / 65536.0;
    buf.bass_freq(0);
    reg(kMixer, 0x3F);
    reg(kLevelA, 0x10);
    reg(kEnvFine, kEnvPeriod);
    reg(kShape, 14);
    // Step 22 is position 6 of the falling cycle, level 9. An envelope that merely went on would
    // keep falling from there, while a restarted one climbs from 0.
    render((long)(22.5 * samplesPerStep)); // into the falling segment
    reg(kShape, 14);
    std::vector<int16_t> s = render((long)(20 * samplesPerStep));
    for (int step = 0; step < 16; step++) {
        long i = std::lround((step + 0.5) * samplesPerStep) + kLatency;
        ASSERT_NEAR(s[i], full * kAmpTable[step] / 255.0, full * 0.01 + 2) << "step " << step;
    }
}

TEST_F(AyFixture, EnvelopeModulatesATone)
{
    // Envelope on a sounding tone: the tone's amplitude rises with an attack shape.
    const int tp = 100;
    const double freq = kAyClockHz / (16.0 * tp);
    tonePeriod(0, tp);
    reg(kMixer, 0x3E);
    reg(kLevelA, 0x10);
    reg(kEnvFine, 0x00);
    reg(kEnvCoarse, 0x10); // 4096 x 32 clocks per step: about 0.6 s for a whole ramp
    reg(kShape, 13); // attack, then hold at the top
    // A tenth of a second covers steps 0 to 2, whose table values are at most 3 of 255. The second
    // render passes the end of the ramp, so the late samples lie in the held top level.
    std::vector<double> early = toDouble(render(4410));
    render(kOutputRate);
    std::vector<double> late = toDouble(render(4410));
    double a = goertzelAmplitude(early, freq, kOutputRate);
    double b = goertzelAmplitude(late, freq, kOutputRate);
    EXPECT_LT(a, 200.0);
    EXPECT_GT(b, 3000.0);
}

// Noise bits of channel A (tone off), read at the middle of each shift.
std::vector<int> noiseBits(AyFixture& f, double full, int noisePeriod, int count)
{
    // One shift takes 32 PSG clocks per unit of period: at 31 that is 992 clocks, about 12
    // samples, leaving 6 on either side of the reading point.
    const double samplesPerShift = noisePeriod * 32.0 * f.buf.clock_rate_factor(kPsgClockHz) / 65536.0;
    std::vector<int16_t> s = f.render((long)((count + 1) * samplesPerShift) + kLatency);
    std::vector<int> bits;
    for (int k = 0; k < count; k++) {
        long i = std::lround((k + 0.5) * samplesPerShift) + kLatency;
        double level = s[i] / full;
        // EXPECT and not ASSERT, since gtest's fatal checks need a function returning void. A
        // level between the two bands means the sample position is off, so the bit cannot be
        // relied on.
        EXPECT_TRUE(level < 0.15 || level > 0.85) << "shift " << k << " sampled on a transition: " << level;
        bits.push_back(level > 0.5);
    }
    return bits;
}

TEST_F(AyFixture, NoiseFollowsTheSeventeenBitRegister)
{
    // Taps at bits 0 and 3 of 17: o[n + 17] = o[n] ^ o[n + 3].
    const double full = fullLevel();
    buf.bass_freq(0);
    reg(kNoise, 31);
    reg(kMixer, 0x37); // A: tone off, noise on
    reg(kLevelA, 15);
    std::vector<int> o = noiseBits(*this, full, 31, 400);
    int ones = 0;
    for (size_t n = 0; n + 17 < o.size(); n++) {
        ones += o[n];
        ASSERT_EQ(o[n + 17], o[n] ^ o[n + 3]) << "shift " << n;
    }
    // A register stuck at zero would satisfy the relation above, as 0 = 0 ^ 0. The 383 bits
    // counted must therefore hold a fair share of ones.
    EXPECT_GT(ones, 100);
    EXPECT_LT(ones, 300);
}

TEST_F(AyFixture, NoisePeriodSetsTheShiftRate)
{
    // A long maximal-length register flips its output on half of its shifts, so the count of
    // level changes over a second gives the shift rate: 3,579,545 / (32 x period) per second.
    for (int period : {8, 20, 31}) {
        SCOPED_TRACE(period);
        apu.reset();
        buf.clear();
        reg(kNoise, period);
        reg(kMixer, 0x37);
        reg(kLevelA, 15);
        // The high-pass stays on in this test: it centres the two noise levels around zero, so a
        // change of sign is a change of level.
        std::vector<double> s = steadySecond();
        long flips = 0;
        for (size_t i = 1; i < s.size(); i++)
            flips += (s[i - 1] < 0) != (s[i] < 0);
        // Period 31 gives about 3,608 shifts a second and so some 1,804 flips.
        double shifts = kPsgClockHz / (period * 32.0);
        EXPECT_NEAR(flips / shifts, 0.5, 0.05);
    }
}

TEST_F(AyFixture, ChannelsShareOneNoiseGenerator)
{
    Band_Buffer other;
    ASSERT_EQ(other.set_sample_rate(kOutputRate, 50), nullptr);
    other.clock_rate(kPsgClockHz);
    // Moves channel B alone to the second buffer, so A and B can be compared sample by sample. C
    // keeps its level unset and is off in the mixer.
    apu.osc_output(1, &other);
    reg(kNoise, 7);
    reg(kMixer, 0x27); // A and B: noise only
    reg(kLevelA, 15);
    reg(kLevelA + 1, 15);
    std::vector<int16_t> a;
    std::vector<int16_t> b;
    while (a.size() < 20000) {
        apu.end_frame(kFrameClocks);
        buf.end_frame(kFrameClocks);
        other.end_frame(kFrameClocks);
        size_t at = a.size();
        a.resize(at + buf.samples_avail());
        b.resize(at + other.samples_avail());
        buf.read_samples(a.data() + at, buf.samples_avail());
        other.read_samples(b.data() + at, other.samples_avail());
    }
    EXPECT_EQ(a, b);
    // Without this, two silent buffers would pass as equal.
    EXPECT_GT(rms(toDouble(a)), 1000.0);
}

TEST_F(AyFixture, FrameLengthsAndLateWritesDoNotChangeTheOutput)
{
    struct Write { int time; int addr; int data; };
    // Times are clocks from the start, in rising order. Several lie just past a frame boundary of
    // the runs below: 28,100 is 100 clocks after 4 x 7,000, and 74,100 is 30 after 6 x 12,345.
    const Write script[] = {
        {0, 0, 0x20}, {0, 1, 0x01}, {0, 2, 0x90}, {0, 4, 0x33}, {0, 5, 0x02},
        {0, 6, 0x09}, {0, 7, 0x28}, {0, 8, 0x0F}, {0, 9, 0x10}, {0, 10, 0x0B},
        {0, 11, 0x40}, {0, 12, 0x00}, {0, 13, 0x0E},
        {9000, 0, 0x80}, {21050, 7, 0x30}, {28100, 13, 0x0A}, {35200, 2, 0x07}, {35200, 3, 0x00},
        {49500, 8, 0x1F}, {61800, 11, 0x03}, {70000, 6, 0x00}, {74100, 7, 0x3E}, {90000, 13, 0x09},
        {110000, 10, 0x1A}, {111200, 1, 0x00},
    };
    const int kTotal = 150000;

    auto renderWith = [&](int frame) {
        Band_Buffer b;
        EXPECT_EQ(b.set_sample_rate(kOutputRate, 100), nullptr);
        b.clock_rate(kPsgClockHz);
        Ay_Apu a;
        a.output(&b);
        return renderScript(a, b, script, kTotal, frame, 1700,
                            [&](const Write& w, int clock) { a.write(clock, w.addr, w.data); });
    };
    // The run in a single frame is the reference for the split ones.
    std::vector<int16_t> whole = renderWith(kTotal);
    for (int frame : {7000, 12345, 1000}) {
        SCOPED_TRACE(frame);
        std::vector<int16_t> split = renderWith(frame);
        // Compares over the length of whole, so split must hold at least as many samples.
        auto diff = std::mismatch(whole.begin(), whole.end(), split.begin());
        EXPECT_EQ(diff.first, whole.end()) << "first difference at sample " << (diff.first - whole.begin());
    }
}

TEST_F(AyFixture, RegistersBeyondFifteenAreIgnored)
{
    Ay_Apu ref;
    Band_Buffer other;
    ASSERT_EQ(other.set_sample_rate(kOutputRate, 50), nullptr);
    other.clock_rate(kPsgClockHz);
    ref.output(&other);
    for (Ay_Apu* a : {&apu, &ref}) {
        a->write(0, 0, 300 & 0xFF);
        a->write(0, 1, 300 >> 8);
        a->write(0, 7, 0x3E);
        a->write(0, 8, 12);
    }
    for (int addr = 16; addr < 256; addr++)
        apu.write(5000, addr, 0xFF);
    // Had the address been cut to four bits, 16 would have hit register 0 and changed the pitch
    // against ref, which gets none of these writes.
    apu.write(5000, -1, 0xFF);
    std::vector<int16_t> expect;
    while (expect.size() < 6000) {
        ref.end_frame(kFrameClocks);
        other.end_frame(kFrameClocks);
        size_t at = expect.size();
        expect.resize(at + other.samples_avail());
        other.read_samples(expect.data() + at, other.samples_avail());
    }
    // Whole frames overshoot the 6,000 samples asked for, so the surplus is cut before comparing.
    expect.resize(6000);
    EXPECT_EQ(render(6000), expect);
}

TEST_F(AyFixture, LoudMixSaturatesInsteadOfWrapping)
{
    buf.bass_freq(0);
    apu.volume(2.0); // three channels at full level: 1.4 times the 16-bit range
    // Equal periods set at the same clock make the three waves flip together, so their levels add
    // up in full.
    for (int ch = 0; ch < 3; ch++) {
        tonePeriod(ch, 400);
        reg(kLevelA + ch, 15);
    }
    reg(kMixer, 0x38);
    std::vector<int16_t> s = render(20000);
    long high = 0;
    for (size_t i = 100; i < s.size(); i++)
        high += s[i] == 32767;
    // Wrapped, the high half would sit at 91,700 - 65,536: far below the top.
    EXPECT_GT(high, 8000);
    for (size_t i = 100; i < s.size(); i++)
        ASSERT_GE(s[i], -3000) << "sample " << i; // the low half is 0, give or take the ringing
}

} // namespace

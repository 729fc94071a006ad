#include "emu/Sms_Apu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "emu/support/ApuRender.h"
#include "emu/support/SignalAnalysis.h"

namespace {

constexpr long kOutputRate = 44100;
constexpr long kPsgClockHz = 3579545;
constexpr int kFrameClocks = 20000; // about 246 samples

using signal_analysis::cents;
using signal_analysis::goertzelAmplitude;
using signal_analysis::toDouble;
using signal_analysis::zeroCrossingFrequency;

// The chip on one mono buffer, driven between frames.
struct SmsFixture : testing::Test {
    Band_Buffer buf;
    Sms_Apu apu;

    void SetUp() override
    {
        ASSERT_EQ(buf.set_sample_rate(kOutputRate, 50), nullptr);
        buf.clock_rate(kPsgClockHz);
        apu.output(&buf);
    }

    void write(int data) { apu.write_data(0, data); }
    void tone(int channel, int n)
    {
        write(0x80 | channel << 5 | (n & 0x0F));
        write((n >> 4) & 0x3F);
    }
    void attenuate(int channel, int att) { write(0x90 | channel << 5 | att); }

    std::vector<int16_t> render(long samples) { return renderApu(apu, buf, kFrameClocks, samples); }

    // One second of steady output, after the onset.
    std::vector<double> steadySecond()
    {
        render(kOutputRate / 5);
        return toDouble(render(kOutputRate));
    }
};

double fundamentalAmplitude(const std::vector<double>& s, double freq)
{
    return goertzelAmplitude(s, freq, kOutputRate);
}

bool allZero(const std::vector<int16_t>& s)
{
    return std::all_of(s.begin(), s.end(), [](int16_t x) { return x == 0; });
}

TEST_F(SmsFixture, ToneChannelsPlayClockOver32N)
{
    const int periods[] = {0x3FF, 508, 254, 127, 100, 57, 20, 9};
    for (int channel = 0; channel < 3; channel++) {
        for (int n : periods) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << " N " << n);
            apu.reset();
            buf.clear();
            tone(channel, n);
            attenuate(channel, 0);
            double expect = (double)kPsgClockHz / (32.0 * n);
            double measured = zeroCrossingFrequency(steadySecond(), kOutputRate);
            EXPECT_LT(std::fabs(cents(measured, expect)), 1.0) << measured << " Hz for " << expect << " Hz";
        }
    }
}

TEST_F(SmsFixture, LatchAndDataBytesFillTheToneRegister)
{
    // 0x8F latches channel 0 tone with low bits F; 0x3F supplies the high six: register 0x3FF.
    write(0x8F);
    write(0x3F);
    attenuate(0, 0);
    double expect = (double)kPsgClockHz / (32.0 * 0x3FF);
    EXPECT_LT(std::fabs(cents(zeroCrossingFrequency(steadySecond(), kOutputRate), expect)), 1.0);

    // A new low nibble keeps the high bits: 0x3F0 | 0x2.
    write(0x82);
    expect = (double)kPsgClockHz / (32.0 * 0x3F2);
    EXPECT_LT(std::fabs(cents(zeroCrossingFrequency(steadySecond(), kOutputRate), expect)), 1.0);
}

TEST_F(SmsFixture, AttenuatorFollowsTheVolumeTable)
{
    const int kVolumes[16] = {64, 50, 39, 31, 24, 19, 15, 12, 9, 7, 5, 4, 3, 2, 1, 0};
    const int n = 254;
    const double freq = (double)kPsgClockHz / (32.0 * n);
    tone(1, n);
    attenuate(1, 0);
    const double full = fundamentalAmplitude(steadySecond(), freq);
    ASSERT_GT(full, 5000.0);
    for (int att = 1; att < 16; att++) {
        SCOPED_TRACE(att);
        attenuate(1, att);
        double ratio = fundamentalAmplitude(steadySecond(), freq) / full;
        EXPECT_NEAR(ratio, kVolumes[att] / 64.0, 0.004);
    }
    // Fully attenuated, the channel adds nothing at all once its held level has decayed.
    render(kOutputRate);
    EXPECT_TRUE(allZero(render(2000)));
}

TEST_F(SmsFixture, DataByteAfterAnAttenuatorLatchSetsTheVolume)
{
    const int n = 254;
    const double freq = (double)kPsgClockHz / (32.0 * n);
    tone(0, n);
    attenuate(0, 0);
    const double full = fundamentalAmplitude(steadySecond(), freq);
    write(0x90); // channel 0 attenuator, 0
    write(0x05); // data byte: attenuator 5, volume 19
    EXPECT_NEAR(fundamentalAmplitude(steadySecond(), freq) / full, 19.0 / 64, 0.004);
}

TEST_F(SmsFixture, PeriodsOfEightOrLessAreSilentAndNineSounds)
{
    struct Case { int n; bool audible; };
    const Case cases[] = {{0, false}, {1, false}, {8, false}, {9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        apu.reset();
        buf.clear();
        buf.bass_freq(16);
        tone(2, c.n);
        attenuate(2, 0);
        std::vector<double> s = steadySecond();
        double energy = 0.0;
        for (double x : s)
            energy += x * x;
        double rms = std::sqrt(energy / s.size());
        if (c.audible)
            EXPECT_GT(rms, 1000.0);
        else
            EXPECT_EQ(rms, 0.0);
    }
}

TEST_F(SmsFixture, MutedToneKeepsItsPhase)
{
    // A tone muted by its attenuator for a while comes back in step with one never muted.
    buf.bass_freq(0);
    Band_Buffer other;
    ASSERT_EQ(other.set_sample_rate(kOutputRate, 50), nullptr);
    other.clock_rate(kPsgClockHz);
    other.bass_freq(0);
    Sms_Apu ref;
    ref.output(&other);

    const int n = 300;
    tone(0, n);
    attenuate(0, 0);
    ref.write_data(0, 0x80 | (n & 15));
    ref.write_data(0, n >> 4);
    ref.write_data(0, 0x90);
    // Muted for 3.3 half periods: an unmuted tone starting afresh would be out of phase.
    apu.write_data(5000, 0x9F);
    apu.write_data(5000 + 16 * n * 33 / 10, 0x90);

    std::vector<int16_t> a = render(8000);
    std::vector<int16_t> b;
    while (b.size() < a.size()) {
        ref.end_frame(kFrameClocks);
        other.end_frame(kFrameClocks);
        size_t at = b.size();
        b.resize(at + other.samples_avail());
        other.read_samples(b.data() + at, other.samples_avail());
    }
    const long unmuted = (5000 + 16 * n * 33 / 10) * 807L / 65536 + 20;
    for (long i = unmuted; i < (long)a.size(); i++)
        ASSERT_NEAR(a[i], b[i], 1) << "sample " << i;
    // And it really was muted in between.
    EXPECT_NEAR(a[unmuted - 40], 0, 1);
}

// Output bits of the noise channel, read at the middle of each shift (mode 2: 2048 clocks).
std::vector<int> noiseBits(Band_Buffer& buf, Sms_Apu& apu, int count)
{
    const double samplesPerShift = 2048.0 * buf.clock_rate_factor(kPsgClockHz) / 65536.0;
    const int kLatency = band_widest_impulse / 2 + 1;
    std::vector<int16_t> out;
    long need = (long)((count + 1) * samplesPerShift) + kLatency + 1;
    while ((long)out.size() < need) {
        apu.end_frame(kFrameClocks);
        buf.end_frame(kFrameClocks);
        size_t at = out.size();
        out.resize(at + buf.samples_avail());
        buf.read_samples(out.data() + at, buf.samples_avail());
    }
    std::vector<int> bits;
    for (int k = 0; k < count; k++) {
        long i = std::lround((k + 0.5) * samplesPerShift) + kLatency;
        EXPECT_GT(std::abs(out[i]), 3000) << "bit " << k << " sampled on a transition";
        bits.push_back(out[i] < 0 ? 1 : 0); // a set output bit drives the level down
    }
    return bits;
}

TEST_F(SmsFixture, WhiteNoiseFollowsTheTappedShiftRegister)
{
    // Output o satisfies o[n + width] = o[n] ^ o[n + tap] for a register with taps 0 and tap.
    struct Case { unsigned feedback; int width; int tap; };
    const Case cases[] = {
        {0x0009, 16, 3}, // Master System: taps 0 and 3
        {0x0003, 15, 1}, // SN76489: taps 0 and 1
        {0, 15, 3},      // either argument 0: the Master System's
        {0x0009, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feedback << "/" << c.width);
        buf.clear();
        buf.bass_freq(0);
        apu.reset(c.feedback, c.width);
        int width = c.width && c.feedback ? c.width : 16;
        write(0xE6); // white noise, shift every 2048 clocks
        attenuate(3, 0);
        std::vector<int> o = noiseBits(buf, apu, 600);
        int ones = 0;
        int violations = 0;
        // Skip the register's first pass, which starts from a single set bit.
        for (size_t n = 40; n + width < o.size(); n++) {
            ones += o[n];
            if (o[n + width] != (o[n] ^ o[n + c.tap]))
                violations++;
        }
        EXPECT_EQ(violations, 0);
        // From a single set bit the register fills slowly; it is busy, not stuck.
        EXPECT_GT(ones, 100);
        EXPECT_LT(ones, 450);
    }
}

TEST_F(SmsFixture, PeriodicNoiseRepeatsEveryWidthShifts)
{
    struct Case { unsigned feedback; int width; };
    const Case cases[] = {{0x0009, 16}, {0x0003, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        buf.clear();
        buf.bass_freq(0);
        apu.reset(c.feedback, c.width);
        write(0xE2); // periodic noise, shift every 2048 clocks
        attenuate(3, 0);
        std::vector<int> o = noiseBits(buf, apu, 200);
        for (size_t n = 20; n + c.width < o.size(); n++)
            ASSERT_EQ(o[n + c.width], o[n]) << "shift " << n;
        int ones = 0;
        for (int n = 40; n < 40 + c.width; n++)
            ones += o[n];
        EXPECT_EQ(ones, 1); // a single bit travels round the register
    }
}

TEST_F(SmsFixture, NoiseModesSetTheShiftRate)
{
    // Periodic noise of width 16 repeats every 16 shifts: its pitch gives the shift rate.
    struct Case { int control; int third; double shiftClocks; };
    const Case cases[] = {
        {0xE0, 0, 512},
        {0xE1, 0, 1024},
        {0xE2, 0, 2048},
        {0xE3, 100, 3200}, // the third square's period: 2 x 1600 clocks
        {0xE3, 0, 16},     // the third square's period 0: every 16 clocks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        apu.reset();
        buf.clear();
        buf.bass_freq(16);
        tone(2, c.third);
        write(c.control);
        attenuate(3, 0);
        double expect = kPsgClockHz / (c.shiftClocks * 16);
        double measured = zeroCrossingFrequency(steadySecond(), kOutputRate);
        EXPECT_LT(std::fabs(cents(measured, expect)), 1.0) << measured << " Hz for " << expect << " Hz";
    }
}

TEST_F(SmsFixture, NoiseControlAcceptsALatchedDataByte)
{
    write(0xE0); // latch the noise control, periodic, mode 0
    write(0x02); // data byte: periodic, mode 2
    attenuate(3, 0);
    double expect = kPsgClockHz / (2048.0 * 16);
    EXPECT_LT(std::fabs(cents(zeroCrossingFrequency(steadySecond(), kOutputRate), expect)), 1.0);
}

TEST_F(SmsFixture, SilentNoiseDoesNotShift)
{
    // Attenuated noise holds its register: switching it back on continues the same sequence
    // as a channel that was never silenced, shifted by the silent time.
    buf.bass_freq(0);
    write(0xE6);
    attenuate(3, 15);
    render(20000);
    attenuate(3, 0);
    std::vector<int> o = noiseBits(buf, apu, 40);
    // Straight after the reset write the register holds one bit at the top: 15 zero outputs first.
    for (int n = 0; n < 14; n++)
        EXPECT_EQ(o[n], 0) << n;
}

struct StereoFixture : testing::Test {
    Band_Buffer center, left, right;
    Sms_Apu apu;

    void SetUp() override
    {
        for (Band_Buffer* b : {&center, &left, &right}) {
            ASSERT_EQ(b->set_sample_rate(kOutputRate, 50), nullptr);
            b->clock_rate(kPsgClockHz);
            b->bass_freq(0); // a level left behind would stay for good
        }
        apu.output(&center, &left, &right);
    }

    // Root-mean-square of each buffer over the next n samples.
    std::vector<double> levels(long n)
    {
        std::vector<double> rms;
        std::vector<std::vector<int16_t>> outs(3);
        Band_Buffer* bufs[3] = {&center, &left, &right};
        while ((long)outs[0].size() < n) {
            apu.end_frame(kFrameClocks);
            for (int i = 0; i < 3; i++) {
                bufs[i]->end_frame(kFrameClocks);
                size_t at = outs[i].size();
                outs[i].resize(at + bufs[i]->samples_avail());
                bufs[i]->read_samples(outs[i].data() + at, bufs[i]->samples_avail());
            }
        }
        for (auto& o : outs) {
            double e = 0.0;
            for (long i = 0; i < n; i++)
                e += (double)o[i] * o[i];
            rms.push_back(std::sqrt(e / n));
        }
        return rms;
    }
};

TEST_F(StereoFixture, GameGearStereoRoutesEachChannel)
{
    // Channel 1 plays; bits 1 (right) and 5 (left) of the stereo byte route it.
    struct Case { int data; bool c; bool l; bool r; };
    const Case cases[] = {
        {0xFF, true, false, false},
        {0xF0, false, true, false},
        {0x0F, false, false, true},
        {0x22, true, false, false},
        {0x20, false, true, false},
        {0x02, false, false, true},
        {0xDD, false, false, false}, // every channel but 1
        {0x00, false, false, false},
    };
    apu.write_data(0, 0xA0 | 4);
    apu.write_data(0, 254 >> 4);
    apu.write_data(0, 0xB0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        apu.write_ggstereo(0, c.data);
        levels(500); // let the change pass
        std::vector<double> rms = levels(4000);
        EXPECT_EQ(rms[0] > 1000, c.c) << rms[0];
        EXPECT_EQ(rms[1] > 1000, c.l) << rms[1];
        EXPECT_EQ(rms[2] > 1000, c.r) << rms[2];
        // What is not routed is silent, held levels included.
        if (!c.c) {
            EXPECT_EQ(rms[0], 0.0);
        }
        if (!c.l) {
            EXPECT_EQ(rms[1], 0.0);
        }
        if (!c.r) {
            EXPECT_EQ(rms[2], 0.0);
        }
    }
}

TEST_F(StereoFixture, NoiseIsRoutedToo)
{
    apu.write_data(0, 0xE4);
    apu.write_data(0, 0xF0);
    apu.write_ggstereo(0, 0x80); // noise left only
    levels(500);
    std::vector<double> rms = levels(4000);
    EXPECT_EQ(rms[0], 0.0);
    EXPECT_GT(rms[1], 1000.0);
    EXPECT_EQ(rms[2], 0.0);
}

TEST_F(SmsFixture, FrameLengthsAndLateWritesDoNotChangeTheOutput)
{
    // A script of timed writes rendered in one pass and in frames of another length, with
    // writes that land beyond the end of the frame in progress.
    struct Write { int time; int data; };
    const Write script[] = {
        {0, 0x80 | 0x0E}, {0, 0x0F}, {0, 0x90},
        {1000, 0xA0 | 3}, {1000, 0x05}, {1500, 0xB2},
        {28100, 0xE5}, {30000, 0xC0 | 7}, {30000, 0x01}, {30100, 0xD4},
        {35200, 0xF3}, {49500, 0x84},
        {70000, 0x86}, {90000, 0x9F}, {95000, 0x9A}, {120000, 0xE3},
    };
    const int kTotal = 150000;

    auto renderWith = [&](int frame) {
        Band_Buffer b;
        EXPECT_EQ(b.set_sample_rate(kOutputRate, 100), nullptr);
        b.clock_rate(kPsgClockHz);
        Sms_Apu a;
        a.output(&b);
        return renderScript(a, b, script, kTotal, frame, 1700,
                            [&](const Write& w, int clock) { a.write_data(clock, w.data); });
    };
    std::vector<int16_t> whole = renderWith(kTotal);
    for (int frame : {7000, 12345}) {
        SCOPED_TRACE(frame);
        std::vector<int16_t> split = renderWith(frame);
        auto diff = std::mismatch(whole.begin(), whole.end(), split.begin());
        EXPECT_EQ(diff.first, whole.end()) << "first difference at sample " << (diff.first - whole.begin());
    }
}

TEST_F(SmsFixture, LoudMixSaturatesInsteadOfWrapping)
{
    buf.bass_freq(0);
    apu.volume(4.0);
    for (int ch = 0; ch < 3; ch++) {
        tone(ch, 400);
        attenuate(ch, 0);
    }
    std::vector<int16_t> s = render(20000);
    long high = 0;
    long low = 0;
    for (size_t i = 100; i < s.size(); i++) {
        high += s[i] == 32767;
        low += s[i] == -32768;
    }
    // Three channels in phase at four times the level: each half period is clipped flat.
    EXPECT_GT(high, 8000);
    EXPECT_GT(low, 8000);
    // A wrapped sum would flip sign in the middle of a half period.
    for (size_t i = 101; i + 1 < s.size(); i++) {
        if (s[i - 1] == 32767 && s[i + 1] == 32767) {
            ASSERT_EQ(s[i], 32767);
        }
    }
}

} // namespace

/*
 * Checks band-limited synthesis: a synth adds amplitude steps at clock times to a Band_Buffer,
 * end_frame turns elapsed clocks into readable samples, and read_samples takes them out again. The
 * usual order is sample rate, clock rate and volume, then steps, end of frame and read. Several
 * tests compare two renderings sample by sample, because equal steps must give identical output.
 * The last group measures the spectrum of a long square wave instead and holds its aliases to a
 * limit.
 */
#include "emu/Band_Buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "emu/support/SignalAnalysis.h"

namespace {

constexpr long kOutputRate = 44100;
constexpr long kPsgClockHz = 3579545;

typedef Band_Synth<band_good_quality, 1> Tone_Synth;
typedef Band_Synth<band_med_quality, 1> Noise_Synth;

// Reads everything available.
std::vector<int16_t> readAll(Band_Buffer& buf)
{
    std::vector<int16_t> out(buf.samples_avail());
    long n = buf.read_samples(out.data(), (long)out.size());
    EXPECT_EQ(n, (long)out.size());
    return out;
}

// Ends frames of `clocks` until at least `samples` have been read, appending them to out.
void renderSilence(Band_Buffer& buf, std::vector<int16_t>& out, long samples, int clocks = 10000)
{
    // Whole frames are read, so out may end up longer than samples. The clocks must be positive,
    // or the loop would never end, and one frame must fit the buffer.
    while ((long)out.size() < samples) {
        buf.end_frame(clocks);
        std::vector<int16_t> part = readAll(buf);
        out.insert(out.end(), part.begin(), part.end());
    }
}

TEST(BandBufferSetup, LengthAndSizeFollowRateAndMilliseconds)
{
    struct Case { long rate; int msec; int size; int length; };
    // For a given time the size includes one millisecond more, rounded up: 44,100 * 34 / 1,000 =
    // 1,499.4 gives 1,500 samples for 33 ms. length() leaves that extra millisecond out.
    const Case cases[] = {
        {44100, 33, 1500, 33},
        {44100, 50, 2250, 50},
        {48000, 100, 4848, 100},
        {44100, 0, band_max_length, 1483}, // 0: the largest buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msec);
        Band_Buffer buf;
        ASSERT_EQ(buf.set_sample_rate(c.rate, c.msec), nullptr);
        EXPECT_EQ(buf.buffer_size(), c.size);
        EXPECT_EQ(buf.length(), c.length);
        EXPECT_EQ(buf.sample_rate(), c.rate);
        EXPECT_EQ(buf.samples_avail(), 0);
    }
}

TEST(BandBufferSetup, ClockFactorIsOutputSamplesPerClockInFixedPoint)
{
    Band_Buffer buf;
    ASSERT_EQ(buf.set_sample_rate(kOutputRate, 33), nullptr);
    // 44,100 / 3,579,545 * 65,536 is 807.4 and is kept as 807. With equal rates one clock is
    // exactly one sample, or 65,536.
    EXPECT_EQ(buf.clock_rate_factor(kPsgClockHz), 807);
    EXPECT_EQ(buf.clock_rate_factor(kOutputRate), 65536);
    buf.clock_rate(kPsgClockHz);
    EXPECT_EQ(buf.clock_rate(), kPsgClockHz);
    // 807 clocks make 807 * 807 / 65536 = 9.9 samples.
    buf.end_frame(807 * 10);
    EXPECT_EQ(buf.samples_avail(), 99);
}

TEST(BandBufferSetup, BassFrequencySetsTheIntegratorLeak)
{
    struct Case { int freq; int shift; };
    // The larger the shift, the slower a held level decays. Zero and negative frequencies share
    // 31, which later tests use to keep a level still.
    const Case cases[] = {{0, 31}, {-5, 31}, {16, 9}, {80, 7}, {1, 13}, {22050, 0}};
    Band_Buffer buf;
    ASSERT_EQ(buf.set_sample_rate(kOutputRate, 33), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq);
        buf.bass_freq(c.freq);
        EXPECT_EQ(buf.bass_shift(), c.shift);
    }
}

TEST(BandBufferSetup, BassFrequencySetBeforeTheRateIsAppliedByIt)
{
    Band_Buffer buf;
    EXPECT_EQ(buf.bass_freq(), 16);
    buf.bass_freq(80);
    // The shift depends on the sample rate, so setting the rate must work it out again from the
    // stored 80 Hz instead of falling back to the default 16.
    ASSERT_EQ(buf.set_sample_rate(kOutputRate, 33), nullptr);
    EXPECT_EQ(buf.bass_shift(), 7);
}

TEST(BandBufferSetup, CountClocksReachesTheRequestedSamples)
{
    const long rates[] = {kPsgClockHz, 3546893, 1000000, 44100 * 3, 7670453};
    const long counts[] = {1, 100, 735, 1455, 1500, 5000};
    for (long rate : rates) {
        Band_Buffer buf;
        ASSERT_EQ(buf.set_sample_rate(kOutputRate, 33), nullptr);
        buf.clock_rate(rate);
        for (long count : counts) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << count);
            // The result must be the smallest sufficient clock count. At factor 807 one sample
            // takes 82 clocks: 82 * 807 = 66,174 passes 65,536, while 81 * 807 = 65,367 does not.
            // Requests beyond the buffer, such as 5,000, are capped at its 1,500 samples.
            long clocks = buf.count_clocks(count);
            long expect = std::min<long>(count, buf.buffer_size());
            EXPECT_GE(buf.count_samples((int)clocks), expect);
            // One clock fewer would not have been enough.
            EXPECT_LT(buf.count_samples((int)clocks - 1), expect);
            buf.end_frame((int)clocks);
            EXPECT_GE(buf.samples_avail(), expect);
            // Without this, samples left from one count could satisfy the samples_avail check of
            // the next.
            buf.clear();
        }
    }
}

// Gives each test a 50 ms buffer at the PSG clock and a synth at volume 1/64, where a step of 1
// moves the output by 65,536 / 64 = 1,024.
struct SynthFixture : testing::Test {
    Band_Buffer buf;
    Tone_Synth synth;

    void SetUp() override
    {
        ASSERT_EQ(buf.set_sample_rate(kOutputRate, 50), nullptr);
        buf.clock_rate(kPsgClockHz);
        synth.volume(1.0 / 64);
        synth.output(&buf);
    }
};

TEST_F(SynthFixture, StepUpThenTheSameStepDownReturnsToZero)
{
    buf.bass_freq(0);
    // Times at odd sub-sample phases on purpose.
    synth.offset(1234, 10, &buf);
    std::vector<int16_t> out;
    renderSilence(buf, out, 1500, 40000);
    // Amplitude 10 at 1/64 per unit: 10 / 64 * 65536.
    EXPECT_NEAR(out.back(), 10240, 2);

    synth.offset(777, -10, &buf);
    out.clear();
    renderSilence(buf, out, 2000, 40000);
    // The first 100 samples cover the transition. After it the level must be exactly 0: the
    // integrator does not leak here, so a rounding difference between the impulses of the two
    // sub-sample phases would stay in the output for good.
    for (size_t i = 100; i < out.size(); i++)
        ASSERT_EQ(out[i], 0) << "sample " << i;
}

TEST_F(SynthFixture, HighPassLetsAHeldLevelDecayAndReturnToZeroAfterwards)
{
    // Default corner 16 Hz.
    synth.offset(0, 10, &buf);
    std::vector<int16_t> out;
    renderSilence(buf, out, 2200, 40000);
    int peak = *std::max_element(out.begin(), out.end());
    EXPECT_GT(peak, 9000);
    // At shift 9 a leak of 1/512 per sample leaves (1 - 1/512)^2000, about 2 percent, well inside
    // the 5 percent allowed.
    EXPECT_LT(std::abs(out[2000]), peak / 20);

    // The held level has decayed by now, so the step back down swings the output to about -10,000
    // before it decays as well.
    synth.offset(0, -10, &buf);
    out.clear();
    renderSilence(buf, out, 2200, 40000);
    EXPECT_LT(*std::min_element(out.begin(), out.end()), -9000);
    EXPECT_LE(std::abs(out.back()), peak / 20);
}

TEST_F(SynthFixture, StepsAtTheSameTimeAdd)
{
    Band_Buffer sum;
    ASSERT_EQ(sum.set_sample_rate(kOutputRate, 50), nullptr);
    sum.clock_rate(kPsgClockHz);

    // The last two times both fall at about sample 246.3, so their impulses overlap and have to
    // add up too.
    const int times[] = {5, 1003, 20000, 20001};
    for (int t : times) {
        synth.offset(t, 3, &buf);
        synth.offset(t, 4, &buf);
        synth.offset(t, 7, &sum);
    }
    buf.end_frame(30000);
    sum.end_frame(30000);
    EXPECT_EQ(readAll(buf), readAll(sum));
}

TEST_F(SynthFixture, SplittingFramesDoesNotChangeTheOutput)
{
    // The same square wave rendered in one long frame and in many short ones.
    Band_Buffer split;
    ASSERT_EQ(split.set_sample_rate(kOutputRate, 50), nullptr);
    split.clock_rate(kPsgClockHz);
    Tone_Synth other;
    other.volume(1.0 / 64);

    const int kPeriod = 4067;
    const int kFrame = 1000;
    std::vector<int16_t> whole;
    std::vector<int16_t> pieces;
    int frameStart = 0;
    int amp = 20;
    for (int t = 0; t < 150000; t += kPeriod) {
        synth.offset(t, amp, &buf);
        // Step times count from the start of the current frame, so the short frames must catch up
        // with t before the step is added. At t = 4,067 four frames end, frameStart becomes 4,000
        // and the step goes in at 67. A frame is about 12.3 samples, so the fraction has to carry
        // over from frame to frame.
        while (t - frameStart >= kFrame) {
            split.end_frame(kFrame);
            std::vector<int16_t> part = readAll(split);
            pieces.insert(pieces.end(), part.begin(), part.end());
            frameStart += kFrame;
        }
        other.offset(t - frameStart, amp, &split);
        amp = -amp;
    }
    buf.end_frame(150000);
    whole = readAll(buf);
    split.end_frame(150000 - frameStart);
    std::vector<int16_t> tail = readAll(split);
    pieces.insert(pieces.end(), tail.begin(), tail.end());
    EXPECT_EQ(whole, pieces);
}

TEST_F(SynthFixture, ReadingTakesNoMoreThanIsAvailable)
{
    synth.offset(100, 30, &buf);
    buf.end_frame(8070); // 99 samples
    // The fill value shows whether a read wrote past the count it returned.
    std::vector<int16_t> out(500, 0x5555);
    EXPECT_EQ(buf.read_samples(out.data(), 40), 40);
    EXPECT_EQ(buf.samples_avail(), 59);
    EXPECT_EQ(out[40], 0x5555);
    EXPECT_EQ(buf.read_samples(out.data(), 500), 59);
    EXPECT_EQ(out[59], 0x5555);
    EXPECT_EQ(buf.read_samples(out.data(), 500), 0);
}

TEST_F(SynthFixture, StereoReadFillsEveryOtherSample)
{
    buf.bass_freq(0);
    synth.offset(0, 10, &buf);
    buf.end_frame(8070);
    std::vector<int16_t> out(200, 7);
    // The last argument selects stereo spacing: 99 samples go to the even indexes 0 to 196, and
    // the odd ones keep their 7.
    ASSERT_EQ(buf.read_samples(out.data(), 99, 1), 99);
    for (int i = 1; i < 198; i += 2)
        ASSERT_EQ(out[i], 7);
    EXPECT_NEAR(out[196], 10240, 2);
}

TEST_F(SynthFixture, LevelsBeyondSixteenBitsSaturate)
{
    buf.bass_freq(0);
    struct Case { int delta; int16_t expect; };
    // Amplitude 100 at 1/64 is 102,400: far beyond 16 bits, either way.
    const Case cases[] = {{100, 32767}, {-200, -32768}, {100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        // The steps add up, so the amplitude runs 100, -100, 0. The last case returns to exactly 0
        // only if the limit applies to the samples read and not to the level kept inside the
        // buffer.
        synth.offset(0, c.delta, &buf);
        std::vector<int16_t> out;
        renderSilence(buf, out, 500, 8070);
        for (size_t i = 30; i < out.size(); i++)
            ASSERT_EQ(out[i], c.expect) << "sample " << i;
    }
}

TEST_F(SynthFixture, ZeroVolumeIsSilentAndLeavesTheTableUsable)
{
    Tone_Synth quiet;
    quiet.volume(0.0);
    quiet.offset(10, 50, &buf);
    buf.end_frame(30000);
    for (int16_t s : readAll(buf))
        ASSERT_EQ(s, 0);

    // Given a volume afterwards it sounds like a synth that never was silent.
    Band_Buffer ref;
    ASSERT_EQ(ref.set_sample_rate(kOutputRate, 50), nullptr);
    ref.clock_rate(kPsgClockHz);
    // The silent frame ended between two samples. Clearing puts buf back at the same phase as the
    // fresh ref, which the exact comparison needs.
    buf.clear();
    quiet.volume(1.0 / 64);
    quiet.offset(10, 20, &buf);
    synth.offset(10, 20, &ref);
    buf.end_frame(30000);
    ref.end_frame(30000);
    EXPECT_EQ(readAll(buf), readAll(ref));
}

TEST_F(SynthFixture, TrebleThatIsNoNumberLeavesTheSoundFlat)
{
    // An equalizer value from a damaged setting must not turn the impulse table into garbage.
    const double trebles[] = {std::nan(""), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()};
    // The finite treble each odd value must match: NaN acts as 0 dB, and the infinities act as 5
    // dB and -300 dB.
    const double same_as[] = {0.0, 5.0, -300.0};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(trebles[i]);
        Band_Buffer a, b;
        for (Band_Buffer* x : {&a, &b}) {
            ASSERT_EQ(x->set_sample_rate(kOutputRate, 50), nullptr);
            x->clock_rate(kPsgClockHz);
        }
        Tone_Synth odd, plain;
        odd.treble_eq(band_eq_t(trebles[i]));
        plain.treble_eq(band_eq_t(same_as[i]));
        odd.volume(1.0 / 64);
        plain.volume(1.0 / 64);
        odd.offset(1234, 20, &a);
        plain.offset(1234, 20, &b);
        a.end_frame(30000);
        b.end_frame(30000);
        EXPECT_EQ(readAll(a), readAll(b));
    }
}

TEST_F(SynthFixture, SmallVolumesKeepTheirLevel)
{
    // Volumes whose factor would round to almost nothing shrink the impulses instead.
    buf.bass_freq(0);
    const double volumes[] = {1.0 / 64, 1e-6, 3e-7, 1.3e-7};
    for (double v : volumes) {
        SCOPED_TRACE(v);
        Tone_Synth s;
        s.volume(v);
        // The amplitude grows as the volume shrinks, so each case aims at a level near 5,000:
        // volume 1e-6 needs a step of 76,294.
        const int amp = (int)std::lround(5000 / (v * 65536));
        s.offset(0, amp, &buf);
        std::vector<int16_t> out;
        renderSilence(buf, out, 400, 8070);
        // The factor is rounded once it reaches 2..4, so the level is only roughly kept.
        double expect = amp * v * 65536;
        // Rounding 2.5 to a whole factor is off by 20 percent, the worst case in that range, hence
        // the margin of 25 percent.
        EXPECT_NEAR(out.back(), expect, expect * 0.25 + 1);
        // The same rounded factor scales both directions, so the level must return to exactly 0.
        // The buffer is shared, and a remainder would add to the next volume.
        s.offset(0, -amp, &buf);
        out.clear();
        renderSilence(buf, out, 400, 8070);
        EXPECT_EQ(out.back(), 0);
    }
}

TEST_F(SynthFixture, ClearEmptiesPendingSteps)
{
    synth.offset(100, 30, &buf);
    synth.offset(9000, 30, &buf); // still pending beyond the frame
    buf.end_frame(8070);
    buf.set_modified();
    buf.clear();
    EXPECT_EQ(buf.samples_avail(), 0);
    EXPECT_EQ(buf.clear_modified(), 0);
    // This frame is long enough to reveal either step if clear had left it behind, including the
    // one at clock 9,000, about sample 110, past the 99 made available.
    buf.end_frame(30000);
    for (int16_t s : readAll(buf))
        ASSERT_EQ(s, 0);
}

TEST(BandBufferModified, ReadAndClearedOnce)
{
    Band_Buffer buf;
    EXPECT_EQ(buf.clear_modified(), 0);
    buf.set_modified();
    EXPECT_EQ(buf.clear_modified(), 1);
    EXPECT_EQ(buf.clear_modified(), 0);
}

TEST(BandBufferMix, PlainSamplesComeOutAfterTheImpulseLatency)
{
    Band_Buffer buf;
    ASSERT_EQ(buf.set_sample_rate(kOutputRate, 50), nullptr);
    // With clock rate equal to output rate, 400 clocks make 400 samples, enough for the 300 mixed
    // ones, the latency and some silence after them.
    buf.clock_rate(kOutputRate);
    buf.bass_freq(0);
    std::vector<int16_t> in;
    for (int i = 0; i < 300; i++)
        in.push_back((int16_t)((i * 997) % 20000 - 10000));
    buf.mix_samples(in.data(), (long)in.size());
    buf.end_frame(400);
    std::vector<int16_t> out = readAll(buf);
    ASSERT_EQ(out.size(), 400u);
    // Eight words to the impulse centre, one more because the integrator reads before it adds.
    const int kLatency = band_widest_impulse / 2 + 1;
    for (int i = 0; i < kLatency; i++)
        EXPECT_EQ(out[i], 0);
    for (size_t i = 0; i < in.size(); i++)
        ASSERT_EQ(out[i + kLatency], in[i]) << "sample " << i;
    // With the leak off, this is 0 only if mix_samples also steps back from the last input sample
    // to zero.
    EXPECT_EQ(out[in.size() + kLatency], 0);
}

TEST(BandBufferSilent, TakesStepsAndStaysEmpty)
{
    Silent_Band_Buffer silent;
    Tone_Synth synth;
    synth.volume(1.0);
    // The stride is odd, so t alternates between even and odd and the steps between -5 and 5.
    for (int t = 0; t < 100000; t += 977)
        synth.offset(t, (t & 1) ? 5 : -5, &silent);
    silent.end_frame(100000);
    EXPECT_EQ(silent.samples_avail(), 0);
}

// Power of a square wave's aliases against its fundamental, for one synth quality and treble.
template <class Synth>
double worstAliasDb(double trebleDb, double* fundamentalOut = nullptr)
{
    // 440 Hz exactly in clocks: 3,520,000 / (2 * 4000).
    const long kClock = 3520000;
    const int kHalfPeriod = 4000;
    Band_Buffer buf;
    // A fatal ASSERT needs a function returning void, so this one uses EXPECT.
    EXPECT_EQ(buf.set_sample_rate(kOutputRate, 50), nullptr);
    buf.clock_rate(kClock);
    Synth synth;
    synth.treble_eq(band_eq_t(trebleDb));
    // An amplitude of 64 at this volume is a quarter of 65,536, so the wave swings between about
    // -16,384 and 16,384 and leaves headroom for overshoot.
    synth.volume(0.25 / 64);
    synth.output(&buf);

    // These samples are dropped so that the high-pass can settle after the first step.
    const long kSettle = 8192;
    const size_t kBlock = 65536;
    std::vector<int16_t> out;
    const int kFrame = 80000; // whole half periods, ~ 1,866 samples
    int amp = 64;
    synth.offset(0, amp, &buf);
    while (out.size() < kSettle + kBlock) {
        // Steps start at one half period because the step at t = kFrame already belongs to the
        // start of the next frame. Each frame has 20 steps, an even number, so amp keeps its sign
        // from frame to frame.
        for (int t = kHalfPeriod; t <= kFrame; t += kHalfPeriod) {
            amp = -amp;
            synth.offset(t, 2 * amp, &buf);
        }
        buf.end_frame(kFrame);
        std::vector<int16_t> part = readAll(buf);
        out.insert(out.end(), part.begin(), part.end());
    }
    std::vector<double> block(out.begin() + kSettle, out.begin() + kSettle + kBlock);
    std::vector<double> mag = signal_analysis::magnitudeSpectrum(block, kBlock);

    // The pitch the buffer really makes: clock times become samples through the rounded factor.
    const double factor = buf.clock_rate_factor(kClock) / 65536.0;
    // The factor 821.06 is kept as 821, which makes the pitch 440.03 Hz. Near 22 kHz that error
    // has grown to about 1.7 Hz, or 2.5 bins, so taking 440 would misplace the upper harmonics.
    const double f0 = kOutputRate / (2.0 * kHalfPeriod * factor);
    const double binHz = (double)kOutputRate / kBlock;
    double fundamental = 0.0;
    for (long b = std::lround(f0 / binHz) - 4; b <= std::lround(f0 / binHz) + 4; b++)
        fundamental = std::max(fundamental, mag[b]);
    if (fundamentalOut)
        *fundamentalOut = fundamental;

    double worst = 0.0;
    // Starting at 30 Hz keeps a constant offset out of the result. Whatever lies 6 bins, about 4
    // Hz, or more from a multiple of f0 counts as an alias.
    for (size_t b = (size_t)(30.0 / binHz); b < mag.size(); b++) {
        double f = b * binHz;
        double harmonic = std::round(f / f0) * f0;
        if (std::fabs(f - harmonic) < 6 * binHz)
            continue; // a harmonic's own main lobe
        worst = std::max(worst, mag[b]);
    }
    return 20 * std::log10(worst / fundamental);
}

TEST(BandLimiting, SquareWaveAliasesStayFortyDecibelsBelowTheFundamental)
{
    // Default treble of the synths, and the equalizer of the VGM player.
    const double trebles[] = {-8.0, -14.0, 0.0};
    for (double treble : trebles) {
        SCOPED_TRACE(treble);
        double fundamental = 0.0;
        double tone = worstAliasDb<Tone_Synth>(treble, &fundamental);
        double noise = worstAliasDb<Noise_Synth>(treble);
        RecordProperty("worst_alias_db_q12_treble_" + std::to_string((int)treble), (int)std::floor(tone));
        RecordProperty("worst_alias_db_q8_treble_" + std::to_string((int)treble), (int)std::floor(noise));
        std::printf("treble %.0f dB: worst alias %.1f dB (quality 12), %.1f dB (quality 8)\n", treble, tone, noise);
        EXPECT_LT(tone, -40.0);
        EXPECT_LT(noise, -40.0);
        EXPECT_GT(fundamental, 0.0);
    }
}

TEST(BandLimiting, NaiveSquareWaveFailsTheSameMeasure)
{
    // Guards the measurement itself: a square wave sampled without band-limiting aliases badly.
    const double f0 = 440.0;
    const size_t kBlock = 65536;
    std::vector<double> naive(kBlock);
    // A period is 100.23 samples, but the level can change only on whole samples, so the edges
    // jitter and create the aliases.
    for (size_t i = 0; i < kBlock; i++)
        naive[i] = std::fmod(i * f0 / kOutputRate, 1.0) < 0.5 ? 10000.0 : -10000.0;
    std::vector<double> mag = signal_analysis::magnitudeSpectrum(naive, kBlock);
    const double binHz = (double)kOutputRate / kBlock;
    double fundamental = mag[std::lround(f0 / binHz)];
    for (int d = -4; d <= 4; d++)
        fundamental = std::max(fundamental, mag[std::lround(f0 / binHz) + d]);
    double worst = 0.0;
    for (size_t b = (size_t)(30.0 / binHz); b < mag.size(); b++) {
        double f = b * binHz;
        if (std::fabs(f - std::round(f / f0) * f0) >= 6 * binHz)
            worst = std::max(worst, mag[b]);
    }
    // The limit is the same as above but the comparison is reversed, which shows that -40 dB
    // separates the two kinds of wave.
    EXPECT_GT(20 * std::log10(worst / fundamental), -40.0);
}

} // namespace

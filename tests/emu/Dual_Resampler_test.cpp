/*
 * Checks the resampling filter by itself, then the class that mixes its output with a band buffer.
 * The filter tests fill buffer(), commit the samples with write() and take the result with read().
 * For the mixing tests Test_Dual supplies the sound: its constructor prepares band buffer, synth
 * and resampler in that order, and dual_play() then gets its material through play_frame().
 * Running counters join one frame to the next, so a test that needs a fresh start makes a new
 * Test_Dual.
 */
#include "emu/Band_Buffer.h"
#include "emu/Dual_Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const long kRate = 44100;
const long kPsgClock = 3579545;

// Renders a sine pair as "FM" and a square wave into the band buffer, both from running
// counters, so that any gap or repeat between calls shows in the output.
class Test_Dual : public Dual_Resampler {
public:
    explicit Test_Dual(double gain = 3.0)
    {
        EXPECT_EQ(band.set_sample_rate(kRate, 33), nullptr);
        band.clock_rate(kPsgClock);
        synth.volume(0.1);
        synth.output(&band);
        setup(1.5, 0.99, gain);
        // The size is in output pairs: a length of 33 ms gives 33 * 44100 / 1000 = 1455 pairs, or
        // 2910 samples.
        EXPECT_EQ(reset(band.length() * kRate / 1000), nullptr);
        clear();
    }

    Band_Buffer band;
    Band_Synth<12, 1> synth;
    int fm_constant = 0; // when not 0, the FM is this constant level
    bool square = true;
    long fm_pos = 0;
    long clock = 0;
    long next_toggle = 1000;
    int amp = 0;

protected:
    int play_frame(int band_end_time, int sample_count, short* buf) override
    {
        // Toggles are kept in absolute clocks and handed over relative to the frame. If a first
        // frame ends at 900, the toggle at 1000 waits and lands at 100 in the next one; a toggle
        // exactly on the end goes to the next frame at 0.
        while (square && next_toggle < clock + band_end_time) {
            int delta = amp ? -1 : 1;
            amp += delta;
            synth.offset((int)(next_toggle - clock), delta, &band);
            next_toggle += 4001;
        }
        clock += band_end_time;
        // sample_count counts single samples, so i moves by 2 while fm_pos moves by one pair.
        for (int i = 0; i < sample_count; i += 2, ++fm_pos) {
            buf[i] = fm_constant ? fm_constant : (short)(8000 * std::sin(fm_pos * 0.013));
            buf[i + 1] = fm_constant ? fm_constant : (short)(8000 * std::sin(fm_pos * 0.021 + 1));
        }
        return sample_count;
    }
};

TEST(FirResampler, FieldsForOneAndAHalf)
{
    // Ratio 1.5 takes 3 input pairs for 2 output pairs: each of the two phases advances one pair,
    // which is 2 samples, and bit 1 of the mask adds a pair after the second.
    Fir_Resampler<12> resampler;
    EXPECT_EQ(resampler.time_ratio(1.5, 0.99, 1.5), 1.5);
    EXPECT_EQ(resampler.phase_count(), 2);
    EXPECT_EQ(resampler.input_step(), 2);
    EXPECT_EQ(resampler.skip_mask(), 2u); // after the second phase one extra pair: 3 in per 2 out
}

// Every phase of a cycle must pass a constant level alike: a phase that differs would put
// a tone at a fraction of the output rate into every FM note.
TEST(FirResampler, ConstantInputComesOutAsOneSteadyLevelScaledByTheGain)
{
    const double ratios[] = {1.5, 1.0, 2.0, 0.75, 1.25};
    for (double ratio : ratios) {
        SCOPED_TRACE(ratio);
        // Holds the steady left level for gain 1.0 and then 0.5, to be compared after the loop.
        int steady[2] = {0, 0};
        for (int g = 0; g < 2; ++g) {
            Fir_Resampler<12> resampler;
            resampler.time_ratio(ratio, 0.99, g ? 0.5 : 1.0);
            ASSERT_EQ(resampler.buffer_size(4000), nullptr);
            short* in = resampler.buffer();
            for (int i = 0; i < 3000; ++i)
                in[i] = (i & 1) ? -10000 : 10000;
            resampler.write(3000);
            std::vector<short> out(1000);
            int got = resampler.read(out.data(), 1000);
            ASSERT_GT(got, 400);
            steady[g] = out[200];
            // Starts at 100 because the history from before the input still enters the first
            // outputs. The channels have opposite signs, so a mix-up of left and right would fail
            // too.
            for (int i = 100; i < got - 40; i += 2) {
                ASSERT_NEAR(out[i], steady[g], 8) << i; // coefficient rounding only
                ASSERT_NEAR(out[i + 1], -steady[g], 8) << i;
            }
        }
        // The windowed kernel passes a little below unity at DC.
        EXPECT_GT(steady[0], 6000);
        EXPECT_LT(steady[0], 10000);
        EXPECT_NEAR(steady[1], steady[0] / 2, 8);
    }
}

TEST(FirResampler, TooLittleInputProducesNothingAndIsKept)
{
    Fir_Resampler<12> resampler;
    resampler.time_ratio(1.5, 0.99, 1.0);
    ASSERT_EQ(resampler.buffer_size(100), nullptr);
    for (int i = 0; i < 2; ++i)
        resampler.buffer()[i] = 1234;
    resampler.write(2); // with the 22 samples of history: 24 needed for the first pair
    short out[8];
    EXPECT_EQ(resampler.read(out, 8), 2);
    EXPECT_EQ(resampler.written(), 0);

    resampler.clear();
    short out2[8];
    EXPECT_EQ(resampler.read(out2, 8), 0); // only the history: nothing comes out
    EXPECT_EQ(resampler.written(), 0);
}

TEST(FirResampler, InputNeededAndAvailableAgreeWithRead)
{
    const double ratios[] = {1.5, 1.0, 1.25};
    for (double ratio : ratios) {
        for (int wanted : {2, 10, 200, 998}) {
            SCOPED_TRACE(std::to_string(ratio) + " " + std::to_string(wanted));
            Fir_Resampler<12> resampler;
            resampler.time_ratio(ratio, 0.99, 1.0);
            ASSERT_EQ(resampler.buffer_size(4000), nullptr);
            int needed = resampler.input_needed(wanted);
            EXPECT_GE(resampler.avail_(needed), wanted);
            // Two samples fewer, one pair, must not be enough: input_needed() gives the smallest
            // amount, not just a sufficient one.
            if (needed > 2) {
                EXPECT_LT(resampler.avail_(needed - 2), wanted);
            }
            resampler.write(needed);
            std::vector<short> out(4000);
            EXPECT_EQ(resampler.read(out.data(), wanted), wanted);
            EXPECT_GT(resampler.input_needed(2), 0);
        }
    }
}

TEST(FirResampler, SkipInputKeepsTheHistory)
{
    Fir_Resampler<12> resampler;
    resampler.time_ratio(1.5, 0.99, 1.0);
    ASSERT_EQ(resampler.buffer_size(100), nullptr);
    for (int i = 0; i < 40; ++i)
        resampler.buffer()[i] = (short)(i + 1);
    resampler.write(40);
    EXPECT_EQ(resampler.skip_input(30), 30);
    EXPECT_EQ(resampler.written(), 10);
    // A skip is cut to what was written, 10 here, so the history is not consumed.
    EXPECT_EQ(resampler.skip_input(100), 10);
    EXPECT_EQ(resampler.written(), 0);
    EXPECT_EQ(resampler.skip_input(5), 0);
}

TEST(DualResampler, FrameSizesForThirtyThreeMilliseconds)
{
    Test_Dual dual;
    EXPECT_EQ(dual.sample_buf_capacity(), 3636);
    EXPECT_EQ(dual.sample_buf_size(), 2910);
    EXPECT_EQ(dual.fm_frame_size(), 4366);
    EXPECT_EQ(dual.resampler_size(), 5457);
    // The capacity is the 5457 samples of resampler_size() plus the 22 of history.
    EXPECT_EQ(dual.resampler().input_capacity(), 5479);
}

TEST(DualResampler, SplittingPlayCallsGivesBitIdenticalOutput)
{
    const long total = 9000;
    std::vector<short> reference(total);
    {
        Test_Dual dual;
        dual.dual_play(total, reference.data(), dual.band);
    }
    // Guards against a hollow pass, since two silent buffers would also be equal.
    bool any_loud = false;
    for (short s : reference)
        any_loud = any_loud || std::abs(s) > 1000;
    ASSERT_TRUE(any_loud);

    // The cuts are chosen around the 2910-sample frame: exactly on its end, across it (2908 + 4),
    // inside the second frame (4000 + 10), and in the middle of a pair (1).
    const std::vector<long> splits[] = {
        {100, 8900}, {2910, 2910, 3180}, {2, 2, 8996}, {4000, 10, 4990}, {2908, 4, 6088}, {1, 8999},
    };
    for (const std::vector<long>& parts : splits) {
        SCOPED_TRACE(parts.front());
        Test_Dual dual;
        std::vector<short> out(total);
        long pos = 0;
        for (long n : parts) {
            dual.dual_play(n, out.data() + pos, dual.band);
            pos += n;
        }
        ASSERT_EQ(pos, total);
        EXPECT_EQ(out, reference);
    }
}

TEST(DualResampler, LoudFmSaturatesInsteadOfWrapping)
{
    for (int level : {20000, -20000}) {
        SCOPED_TRACE(level);
        Test_Dual dual;
        // Without the square wave the FM alone has to reach the limit: 20000 times the gain of 3
        // is 60000, which would wrap to -5536 in 16 bits.
        dual.square = false;
        dual.fm_constant = level;
        std::vector<short> out(6000);
        dual.dual_play((long)out.size(), out.data(), dual.band);
        for (size_t i = 100; i < out.size(); ++i)
            ASSERT_EQ(out[i], level > 0 ? 32767 : -32768) << i;
    }
}

} // namespace

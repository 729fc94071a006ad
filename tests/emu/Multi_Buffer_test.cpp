#include "emu/Multi_Buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const long kRate = 44100;
const long kClock = 3579545;

// Holds a level in a buffer: one step up at the start of a frame, no high-pass leak.
struct Level {
    Band_Synth<12, 1> synth;
    explicit Level(double amplitude) { synth.volume(amplitude / 65536.0); }
    void step(Band_Buffer* buf, int delta)
    {
        synth.offset(0, delta, buf);
        buf->set_modified();
    }
};

struct StereoFixture {
    Stereo_Buffer buffer;
    StereoFixture()
    {
        EXPECT_EQ(buffer.set_sample_rate(kRate, 50), nullptr);
        buffer.clock_rate(kClock);
        buffer.bass_freq(0);
    }
    // Ends a frame long enough for `pairs` output pairs.
    void end_frame(long pairs) { buffer.end_frame((int)buffer.center()->count_clocks(pairs)); }
};

TEST(StereoBuffer, SumsSaturateAtTheSixteenBitLimits)
{
    for (int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        StereoFixture f;
        Level level(20000);
        level.step(f.buffer.center(), sign);
        level.step(f.buffer.left(), sign);
        f.end_frame(1000);
        std::vector<short> out(2000);
        ASSERT_EQ(f.buffer.read_samples(out.data(), 2000), 2000);
        short settled_left = out[2 * 500];
        short settled_right = out[2 * 500 + 1];
        EXPECT_EQ(settled_left, sign > 0 ? 32767 : -32768); // 40,000 clipped, not wrapped
        EXPECT_NEAR(settled_right, sign * 20000, 20);
    }
}

TEST(StereoBuffer, CenterOnlyFramesAreMixedToBothSides)
{
    StereoFixture f;
    Level level(10000);
    level.step(f.buffer.center(), 1);
    f.end_frame(500);
    std::vector<short> out(1000);
    ASSERT_EQ(f.buffer.read_samples(out.data(), 1000), 1000);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
    EXPECT_NEAR(out[900], 10000, 20);
}

TEST(StereoBuffer, ReadingMoreThanIsBufferedReturnsWhatThereIs)
{
    StereoFixture f;
    f.end_frame(300);
    long avail = f.buffer.samples_avail();
    EXPECT_GE(avail, 600);
    std::vector<short> out(5000);
    EXPECT_EQ(f.buffer.read_samples(out.data(), 5000), avail);
    EXPECT_EQ(f.buffer.samples_avail(), 0);
    EXPECT_EQ(f.buffer.read_samples(out.data(), 5000), 0);
}

TEST(StereoBuffer, ASideStepAndItsReturnLeaveNoOffset)
{
    StereoFixture f;
    Level level(12000);
    level.step(f.buffer.right(), 1);
    f.end_frame(400);
    std::vector<short> out(800);
    ASSERT_EQ(f.buffer.read_samples(out.data(), 800), 800);
    EXPECT_NEAR(out[799], 12000, 20);
    EXPECT_EQ(out[798], 0);
    level.step(f.buffer.right(), -1);
    f.end_frame(400);
    ASSERT_EQ(f.buffer.read_samples(out.data(), 800), 800);
    EXPECT_EQ(out[799], 0);
}

TEST(SilentBuffer, GivesNoChannelsAndNoSamples)
{
    Silent_Buffer buffer;
    EXPECT_EQ(buffer.set_sample_rate(kRate, 50), nullptr);
    EXPECT_EQ(buffer.sample_rate(), kRate);
    Multi_Buffer::channel_t ch = buffer.channel(0, 0);
    EXPECT_EQ(ch.center, nullptr);
    EXPECT_EQ(ch.left, nullptr);
    buffer.end_frame(1000);
    short out[4];
    EXPECT_EQ(buffer.read_samples(out, 4), 0);
}

TEST(MonoBuffer, EveryVoiceSharesOneBuffer)
{
    Mono_Buffer buffer;
    ASSERT_EQ(buffer.set_sample_rate(kRate, 50), nullptr);
    EXPECT_EQ(buffer.length(), 50);
    Multi_Buffer::channel_t a = buffer.channel(0, 0);
    Multi_Buffer::channel_t b = buffer.channel(3, 0x200);
    EXPECT_EQ(a.center, buffer.center());
    EXPECT_EQ(a.left, buffer.center());
    EXPECT_EQ(b.right, buffer.center());
}

} // namespace

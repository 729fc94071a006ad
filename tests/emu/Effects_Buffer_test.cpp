/*
 * Drives the effects mixer with single level steps and checks how voices are routed, what a depth
 * setting turns into, and the mixed samples. In the sound tests Fixture repeats one cycle: step()
 * changes a buffer's level at the start of a frame, end_frame() closes a frame of the given number
 * of pairs, and read() takes out exactly those pairs. A level stays until an opposite step, so the
 * dry output is a plain sum of steps. The routing and settings tests use a bare Effects_Buffer and
 * read no samples.
 */
#include "emu/Effects_Buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const long kRate = 44100;
const long kClock = 3579545;

struct Fixture {
    Effects_Buffer buffer;
    Band_Synth<12, 1> synth;
    Fixture()
    {
        EXPECT_EQ(buffer.set_sample_rate(kRate, 50), nullptr);
        buffer.clock_rate(kClock);
        // With no bass cut a step holds its level; otherwise it would decay and the later level
        // checks would fail.
        buffer.bass_freq(0);
        // Scaled so that a delta of 1 comes out as about 10000 in 16-bit samples.
        synth.volume(10000.0 / 65536.0);
    }
    void step(Band_Buffer* buf, int delta)
    {
        synth.offset(0, delta, buf);
        buf->set_modified();
    }
    // Converts output pairs to the clocks that yield them, so that the next read() finds the full
    // number.
    void end_frame(long pairs) { buffer.end_frame((int)buffer.buffer(0)->count_clocks(pairs)); }
    std::vector<short> read(long pairs)
    {
        std::vector<short> out((size_t)pairs * 2);
        EXPECT_EQ(buffer.read_samples(out.data(), pairs * 2), pairs * 2);
        return out;
    }
};

TEST(EffectsBuffer, VoiceTypesAndIndexesPickTheirTriple)
{
    struct Case {
        int index;
        int type;
        int triple;
    };
    // Rows with a type keep index 0, and rows with type 0 vary the index: a given type decides,
    // and otherwise the index does.
    const Case cases[] = {
        {0, 0x200, 2}, {0, 0x103, 2}, {0, 0x101, 1}, {0, 0x102, 0},
        {7, 0, 2}, {4, 0, 2}, {1, 0, 1}, {5, 0, 0}, {3, 0, 2},
    };
    Effects_Buffer buffer(false);
    buffer.set_depth(1.0); // with effects on, the triples name different center buffers
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.type));
        EXPECT_EQ(buffer.channel(c.index, c.type).center, buffer.buffer(c.triple));
    }
}

TEST(EffectsBuffer, DepthZeroLeavesTheEffectsOffWithOneTriple)
{
    Effects_Buffer buffer(false);
    int changes = buffer.channels_changed_count();
    buffer.set_depth(0);
    EXPECT_EQ(buffer.channels_changed_count(), changes + 1);
    EXPECT_FALSE(buffer.configuration().effects_on);
    for (int type : {0x200, 0x101, 0x102}) {
        Multi_Buffer::channel_t ch = buffer.channel(0, type);
        EXPECT_EQ(ch.center, buffer.buffer(0));
        EXPECT_EQ(ch.left, buffer.buffer(1));
        EXPECT_EQ(ch.right, buffer.buffer(2));
    }
}

TEST(EffectsBuffer, DepthOneSetsPansAndLevels)
{
    Effects_Buffer buffer(false);
    buffer.set_depth(1.0);
    const Effects_Buffer::config_t& c = buffer.configuration();
    EXPECT_TRUE(c.effects_on);
    // The cast matters: -0.6f widened to double differs from the double -0.6 by more than
    // EXPECT_DOUBLE_EQ allows. 0.25 is exact in both.
    EXPECT_DOUBLE_EQ(c.pan_first, (double)-0.6f);
    EXPECT_DOUBLE_EQ(c.pan_second, (double)0.6f);
    EXPECT_DOUBLE_EQ(c.reverb_amount, 0.25);
    EXPECT_DOUBLE_EQ(c.echo_amount, (double)0.15f);
}

TEST(EffectsBuffer, DelaysAtFortyFourKilohertz)
{
    Effects_Buffer buffer(false);
    ASSERT_EQ(buffer.set_sample_rate(kRate, 50), nullptr);
    Effects_Buffer::config_t c = Effects_Buffer::default_config();
    c.effects_on = true;
    buffer.config(c);
    EXPECT_EQ(buffer.reverb_offsets().left, 16384 - 6968);
    EXPECT_EQ(buffer.reverb_offsets().right, 16385 - 8552);
    // At 44100 Hz the echo delays of 2294 and 3086 samples are about 52 and 70 ms.
    EXPECT_EQ(buffer.echo_offsets().left, 4095 - 2294);
    EXPECT_EQ(buffer.echo_offsets().right, 4095 - 3086);
    // Pan -0.15 puts about 57.5% on the left.
    EXPECT_EQ(buffer.pan_first_levels().left, 0x8000 + 4914);
    EXPECT_EQ(buffer.pan_first_levels().right, 0x8000 - 4914);
}

TEST(EffectsBuffer, SideVoicesSwitchTheMixToStereoForWhatIsBuffered)
{
    Fixture f;
    f.step(f.buffer.buffer(0), 1);
    f.end_frame(1000);
    std::vector<short> mono = f.read(1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(mono[2 * i], mono[2 * i + 1]) << i;
    EXPECT_NEAR(mono[1998], 10000, 20);

    f.step(f.buffer.buffer(1), 1); // a voice on the left side
    f.end_frame(1000);
    std::vector<short> stereo = f.read(1000);
    // Index 1998 is the left sample of the last pair: 10000 from the center plus 10000 from the
    // side. The right one has the center alone.
    EXPECT_NEAR(stereo[1998], 20000, 40);
    EXPECT_NEAR(stereo[1999], 10000, 20);

    // Nothing new on the sides: 8 samples of the countdown are left, so the next read is
    // still stereo; the one after falls back to mono.
    f.end_frame(1000);
    std::vector<short> tail = f.read(1000);
    EXPECT_NEAR(tail[1998], 20000, 40);
    f.end_frame(1000);
    std::vector<short> later = f.read(1000);
    EXPECT_EQ(later[1998], later[1999]);
    // The left buffer's level was never taken back, but the mono mix leaves the sides out, so
    // 20000 falls to 10000.
    EXPECT_NEAR(later[1998], 10000, 20);
}

TEST(EffectsBuffer, SwitchingEffectsOnStartsWithoutStaleEcho)
{
    Fixture f;
    f.buffer.set_depth(1.0);
    // A pulse on the echoed buffer fills the rings.
    f.step(f.buffer.buffer(2), 1);
    f.end_frame(1000);
    f.read(1000);
    f.step(f.buffer.buffer(2), -1);
    f.end_frame(1000);
    f.read(1000);

    f.buffer.set_depth(0);
    for (int i = 0; i < 3; ++i) {
        f.end_frame(1000);
        f.read(1000);
    }
    f.buffer.set_depth(1.0);
    // Four frames are 4000 pairs, longer than both echo delays, so an old echo left in the rings
    // would come out here.
    for (int i = 0; i < 4; ++i) {
        f.end_frame(1000);
        std::vector<short> out = f.read(1000);
        for (size_t j = 0; j < out.size(); ++j)
            ASSERT_EQ(out[j], 0) << i << " " << j;
    }
}

TEST(EffectsBuffer, EchoRepeatsTheEchoedBuffer)
{
    Fixture f;
    f.buffer.set_depth(1.0);
    f.step(f.buffer.buffer(2), 1);
    f.end_frame(1000);
    f.read(1000);
    f.step(f.buffer.buffer(2), -1);
    // After the pulse the dry signal is 0; about 61 ms later its echo comes back.
    long heard = 0;
    // The pulse fills pairs 0 to 999, so its echo starts near 2294 on one side and 3086 on the
    // other, within frames 1 to 3, which cover pairs 2000 to 4999.
    for (int frame = 0; frame < 4; ++frame) {
        f.end_frame(1000);
        std::vector<short> out = f.read(1000);
        if (frame == 0)
            continue; // the falling edge
        for (short s : out)
            heard = std::max(heard, (long)std::abs(s));
    }
    EXPECT_GT(heard, 500);
    EXPECT_LT(heard, 5000);
}

TEST(EffectsBuffer, CenterOnlyBufferMixesEverythingFromItsCenter)
{
    Effects_Buffer buffer(true);
    EXPECT_EQ(buffer.buffer_count(), 3);
    Multi_Buffer::channel_t ch = buffer.channel(1, 0);
    EXPECT_EQ(ch.left, ch.center);
    EXPECT_EQ(ch.right, ch.center);
}

} // namespace

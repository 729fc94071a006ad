/*
 * Pins how beats and a tempo become a sample position, and how floats outside the int range are
 * cut to it. One beat at 120 is 60 / 120 * 44100 = 22050 samples.
 */
#include "model/Timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Timing, BeatsBecomeExactSamplesTruncatedTowardZero)
{
    struct Case {
        float beats;
        int tempo;
        int samples;
    };
    // The last case shows a tempo below 1 counting as 1: 2 * 60 * 44100 = 5292000.
    const Case cases[] = {
        {1.0f, 120, 22050},
        {8.0f, 97, 218226},
        {-1.0f, 120, -22050},
        {1.0f / 3.0f, 120, 7350},
        {0.1f, 60, 4410},
        // -8183.5...: toward zero, not rounded.
        {-0.3f, 97, -8183},
        {0.0f, 0, 0},
        {2.0f, -5, 5292000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.beats << " beats at " << c.tempo);
        EXPECT_EQ(Timing::beatsToSamples(c.beats, c.tempo), c.samples);
    }
}

TEST(Timing, ValuesBeyondTheIntRangeSaturate)
{
    EXPECT_EQ(Timing::saturatingTruncate(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(Timing::saturatingTruncate(std::numeric_limits<float>::infinity()), std::numeric_limits<int>::max());
    EXPECT_EQ(Timing::saturatingTruncate(-std::numeric_limits<float>::infinity()), std::numeric_limits<int>::min());
    // 2147483648 is one more than the largest int, while its negative is exactly the smallest.
    EXPECT_EQ(Timing::saturatingTruncate(2147483648.0f), std::numeric_limits<int>::max());
    EXPECT_EQ(Timing::saturatingTruncate(-2147483648.0f), std::numeric_limits<int>::min());
    EXPECT_EQ(Timing::saturatingTruncate(-2.9f), -2);
    EXPECT_EQ(Timing::saturatingTruncate(2.9f), 2);
}

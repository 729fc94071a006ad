/*
 * Pins the text shown for SSG envelope and noise periods. The frequency is a fixed rate divided by
 * the period, written with up to six significant digits, and period 0 reads as 0 Hz.
 */
#include "ui/psg/SSGFrequency.h"

#include <gtest/gtest.h>

namespace {

struct FrequencyCase
{
    int period;
    const char* text;
};

TEST(SSGFrequencyText, EnvelopePeriods)
{
    for (const FrequencyCase& c : {FrequencyCase{0, "0 Hz"}, FrequencyCase{1, "6991.3 Hz"},
                                   FrequencyCase{256, "27.3098 Hz"}, FrequencyCase{300, "23.3043 Hz"},
                                   FrequencyCase{301, "23.2269 Hz"}, FrequencyCase{65535, "0.10668 Hz"}}) {
        SCOPED_TRACE(c.period);
        EXPECT_EQ(ssgEnvelopeFrequencyText(c.period).toStdString(), c.text);
    }
}

TEST(SSGFrequencyText, NoisePeriods)
{
    // Noise runs sixteen times as fast as the envelope at the same period, so 16 here gives the
    // 6991.3 Hz of envelope period 1.
    for (const FrequencyCase& c : {FrequencyCase{0, "0 Hz"}, FrequencyCase{1, "111861 Hz"},
                                   FrequencyCase{16, "6991.3 Hz"}, FrequencyCase{31, "3608.41 Hz"}}) {
        SCOPED_TRACE(c.period);
        EXPECT_EQ(ssgNoiseFrequencyText(c.period).toStdString(), c.text);
    }
}

TEST(SSGFrequencyText, NoPeriodOfEitherRangeUsesTheExponentForm)
{
    // Runs through the whole range, as the form depends on the size of the number. "Hz" has no e,
    // so one found can only come from an exponent.
    for (int period = 0; period <= 65535; ++period) {
        ASSERT_FALSE(ssgEnvelopeFrequencyText(period).contains(QLatin1Char('e'))) << period;
    }
    for (int period = 0; period <= 31; ++period) {
        ASSERT_FALSE(ssgNoiseFrequencyText(period).contains(QLatin1Char('e'))) << period;
    }
}

} // namespace

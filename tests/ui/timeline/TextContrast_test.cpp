/*
 * Checks contrast arithmetic against worked values: ratio() compares two colours, over() flattens
 * a translucent colour onto an opaque one, and readableOn() picks a text colour for a ground. The
 * last test feeds the answer of readableOn() back into ratio(), so the two must agree on
 * kReadable.
 */
#include "ui/timeline/TextContrast.h"

#include <gtest/gtest.h>

namespace {

TEST(TextContrast, RatiosFollowTheLuminanceOfBothColours)
{
    struct RatioCase { QColor a, b; double ratio; };
    const RatioCase cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(64, 64, 64), QColor(64, 64, 64), 1.0},
        {Qt::gray, QColor(64, 64, 64), 3.98},
        {Qt::gray, Qt::lightGray, 1.43},
        {QColor(0, 0, 255), Qt::white, 8.59},
    };
    for (const RatioCase& rc : cases) {
        SCOPED_TRACE(testing::Message() << rc.a.name().toStdString() << " on " << rc.b.name().toStdString());
        EXPECT_NEAR(TextContrast::ratio(rc.a, rc.b), rc.ratio, 0.01);
    }
}

TEST(TextContrast, HalfTransparentBandOverABarMixesEvenly)
{
    // Alpha 128 of 255 is about one half, so red comes to 255 / 2 + 64 / 2, near 160. The
    // tolerance of 1 allows for rounding.
    const QColor band(255, 192, 0, 128);
    const QColor mixed = TextContrast::over(band, QColor(64, 64, 64));
    EXPECT_NEAR(mixed.red(), 160, 1);
    EXPECT_NEAR(mixed.green(), 128, 1);
    EXPECT_NEAR(mixed.blue(), 32, 1);
    EXPECT_EQ(mixed.alpha(), 255);
    EXPECT_EQ(TextContrast::over(QColor(10, 20, 30), Qt::white), QColor(10, 20, 30));
}

TEST(TextContrast, ReadableColourKeepsThePreferredOneOnlyWhenItReads)
{
    struct ReadCase { const char* what; QColor ground, preferred, chosen; };
    // Gray reaches only 3.98 on the dark gray, which is expected to fall short, so white replaces
    // it; on the two lighter grounds black does.
    const ReadCase cases[] = {
        {"dark blue on white reads", Qt::white, Qt::darkBlue, Qt::darkBlue},
        {"gray on dark gray", QColor(64, 64, 64), Qt::gray, Qt::white},
        {"gray on light gray", Qt::lightGray, Qt::gray, Qt::black},
        {"gray on the band over a dark bar", QColor(160, 128, 32), Qt::gray, Qt::black},
    };
    for (const ReadCase& rc : cases) {
        SCOPED_TRACE(rc.what);
        const QColor chosen = TextContrast::readableOn(rc.ground, rc.preferred);
        EXPECT_EQ(chosen, rc.chosen);
        EXPECT_GE(TextContrast::ratio(chosen, rc.ground), TextContrast::kReadable);
    }
}

} // namespace

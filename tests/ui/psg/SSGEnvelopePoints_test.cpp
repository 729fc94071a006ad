/*
 * Checks the corner points of the drawn SSG envelope and the band of the display it is drawn in. A
 * shape is the four flags Cont, Att, Alt and Hold; its points have x counted in periods and y
 * running from 0 at the top to 1 at the bottom, so the expected lists hold small whole numbers
 * instead of pixels. A table covers the sixteen flag combinations at one width, and the other
 * point tests vary the width: past several periods, below one period and below zero.
 */
#include "ui/psg/SSGEnvelopePoints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ShapeCase
{
    bool cont, att, alt, hold;
    std::vector<std::pair<double, double>> points; // at a width of 100 pixels (three whole periods)
};

SSGEnvelopeSettings shape(bool cont, bool att, bool alt, bool hold)
{
    SSGEnvelopeSettings settings;
    settings.setCont(cont);
    settings.setAtt(att);
    settings.setAlt(alt);
    settings.setHold(hold);
    return settings;
}

std::string describe(const ShapeCase& c)
{
    return std::string("cont ") + (c.cont ? "on" : "off") + ", att " + (c.att ? "on" : "off") + ", alt " +
           (c.alt ? "on" : "off") + ", hold " + (c.hold ? "on" : "off");
}

// The last point stands at the same x as the one before it and gives the level held from there on.
// Here the fall already ends at the bottom, so the two are equal; {1, 1}, {1, 0} would be a jump
// back to the top.
const std::vector<std::pair<double, double>> kFallThenBottom{{0, 0}, {1, 1}, {1, 1}};
const std::vector<std::pair<double, double>> kRiseThenBottom{{0, 1}, {1, 0}, {1, 1}};

// A repeating shape runs on to x 4, since 100 pixels hold three whole periods and a started
// fourth. A sawtooth needs two points a period, eight in all, while a triangle shares its corners
// between periods and needs five.
const ShapeCase kShapes[] = {
    // Without Cont the envelope ends at the bottom whatever Alt and Hold say.
    {false, false, false, false, kFallThenBottom},
    {false, false, false, true, kFallThenBottom},
    {false, false, true, false, kFallThenBottom},
    {false, false, true, true, kFallThenBottom},
    {false, true, false, false, kRiseThenBottom},
    {false, true, false, true, kRiseThenBottom},
    {false, true, true, false, kRiseThenBottom},
    {false, true, true, true, kRiseThenBottom},
    // Falling sawtooth, falling once and held at the bottom, triangle from the top, fall then jump up and hold.
    {true, false, false, false, {{0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}, {3, 1}, {3, 0}, {4, 1}}},
    {true, false, false, true, {{0, 0}, {1, 1}, {1, 1}}},
    {true, false, true, false, {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}},
    {true, false, true, true, {{0, 0}, {1, 1}, {1, 0}}},
    // Rising sawtooth, rise and hold at the top, triangle from the bottom, rise then drop and hold.
    {true, true, false, false, {{0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}}},
    {true, true, false, true, {{0, 1}, {1, 0}, {1, 0}}},
    {true, true, true, false, {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 1}}},
    {true, true, true, true, {{0, 1}, {1, 0}, {1, 1}}},
};

TEST(SSGEnvelopePoints, AllSixteenShapesGiveTheirPoints)
{
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(describe(c));
        const QList<QPointF> points = ssgEnvelopePoints(shape(c.cont, c.att, c.alt, c.hold), 100);
        // Must stop the test on a mismatch: the loop below uses this size to index the expected
        // points, and a longer result would read past their end.
        ASSERT_EQ(points.size(), qsizetype(c.points.size()));
        for (qsizetype i = 0; i < points.size(); ++i) {
            EXPECT_DOUBLE_EQ(points[i].x(), c.points[size_t(i)].first) << "point " << i;
            EXPECT_DOUBLE_EQ(points[i].y(), c.points[size_t(i)].second) << "point " << i;
        }
    }
}

TEST(SSGEnvelopePoints, RepeatingShapesReachPastTheRightEdge)
{
    for (int width : {32, 63, 64, 100, 640}) {
        SCOPED_TRACE(width);
        // Whole periods only, so the last point lies one period further: at 100 pixels this is 3
        // and the last x is 4. An exact multiple of the period width gets the extra period too.
        const int periods = width / kSSGEnvelopePeriodWidth;
        for (bool alt : {false, true}) {
            const QList<QPointF> points = ssgEnvelopePoints(shape(true, false, alt, false), width);
            EXPECT_DOUBLE_EQ(points.last().x(), periods + 1);
            EXPECT_GE(points.last().x() * kSSGEnvelopePeriodWidth, width);
        }
    }
}

TEST(SSGEnvelopePoints, NarrowDisplayDrawsOnlyTheFirstPeriod)
{
    // Less than one whole period fits, yet the first is still drawn complete, a rise from (0, 1)
    // to (1, 0).
    for (int width : {0, 1, 31}) {
        SCOPED_TRACE(width);
        for (bool alt : {false, true}) {
            const QList<QPointF> points = ssgEnvelopePoints(shape(true, true, alt, false), width);
            ASSERT_EQ(points.size(), 2);
            EXPECT_EQ(points[0], QPointF(0, 1));
            EXPECT_EQ(points[1], QPointF(1, 0));
        }
    }
    // A negative width (a widget not laid out yet) must not loop or grow the list.
    EXPECT_EQ(ssgEnvelopePoints(shape(true, false, false, false), -500).size(), 2);
}

TEST(SSGEnvelopeBand, TakesSixTenthsOfTheHeightCentred)
{
    struct Case
    {
        int height, top, bandHeight;
    };
    // Fractions of a pixel are cut from the band's height: 48 gives 28.8, so 28, and the 20 left
    // over split evenly. 96 gives 57.6, so 57, and of the odd 39 left over 19 lie above and 20
    // below.
    for (const Case& c : {Case{48, 10, 28}, Case{100, 20, 60}, Case{96, 19, 57}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.height);
        const SSGEnvelopeBand band = ssgEnvelopeBand(c.height);
        EXPECT_EQ(band.top, c.top);
        EXPECT_EQ(band.height, c.bandHeight);
    }
}

} // namespace

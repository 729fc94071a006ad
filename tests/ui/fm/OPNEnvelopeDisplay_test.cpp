#include "support/FMApp.h"

#include "model/OPNEnvelopeSettings.h"
#include "ui/fm/OPNEnvelopeDisplayWidget.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

OPNEnvelopeSettings envelope(int ar, int t1l, int d1r, int t2l, int d2r, int rr)
{
    OPNEnvelopeSettings s;
    s.setAr(ar);
    s.setT1l(t1l);
    s.setD1r(d1r);
    s.setT2l(t2l);
    s.setD2r(d2r);
    s.setRr(rr);
    return s;
}

const QPointF none = OPNEnvelopeDisplayWidget::NULL_POINTF;

struct PointsCase {
    const char* name;
    OPNEnvelopeSettings settings;
    QList<QPointF> points;
};

TEST(OPNEnvelopePoints, FollowTheRatesAndLevels)
{
    // tan(16/31 · 90°) ≈ 1.0520: AR 16 rises just steeper than 45 degrees.
    const double t16 = 1.0 / std::tan(16.0 / 31.0 * M_PI / 2.0);
    const PointsCase cases[] = {
        {"AR 0 draws nothing", envelope(0, 0, 31, 15, 31, 15), {none, none, none, none}},
        {"D1R 0 stops after the attack", envelope(31, 0, 0, 8, 20, 8), {{0, 0}, none, none, none}},
        {"all maximal rates are vertical", envelope(31, 0, 31, 0, 31, 15), {{0, 0}, {0, 0}, {0, 1}, {0, 1}}},
        {"T1L 127 collapses into the corner", envelope(31, 127, 31, 0, 31, 15), {{0, 1}, {0, 1}, {0, 1}, {0, 1}}},
        {"T2L 15 reaches silence in the first decay", envelope(31, 0, 31, 15, 0, 0), {{0, 0}, {0, 1}, none, none}},
        {"AR 16 from full level", envelope(16, 0, 31, 0, 0, 0), {{t16, 0}, {t16, 0}, none, none}},
        {"release starts at the end of the first decay", envelope(31, 0, 31, 15 * 0 + 5, 31, 15),
         {{0, 0}, {0, 5.0 / 15.0}, {0, 1}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPointF> points = OPNEnvelopeDisplayWidget::getPoints(c.settings);
        ASSERT_EQ(points.size(), 4);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(points[i].x(), c.points[i].x(), 1e-6);
            EXPECT_NEAR(points[i].y(), c.points[i].y(), 1e-6);
        }
    }
    EXPECT_NEAR(t16, 0.9506, 1e-4);
}

TEST(OPNEnvelopePoints, SlowRatesReachFurtherRight)
{
    const auto fast = OPNEnvelopeDisplayWidget::getPoints(envelope(24, 20, 24, 7, 10, 12));
    const auto slow = OPNEnvelopeDisplayWidget::getPoints(envelope(8, 20, 4, 7, 2, 3));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(slow[i].x(), fast[i].x());
    }
    // Points are in units of the height, so they stay the same at any size; the second decay and the
    // release both start from the first decay's end.
    EXPECT_NEAR(fast[1].y(), 7.0 / 15.0 * (1 - 20.0 / 127.0) + 20.0 / 127.0, 1e-6);
    EXPECT_GT(fast[2].x(), fast[1].x());
    EXPECT_GT(fast[3].x(), fast[1].x());
}

class OPNEnvelopeDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    QImage grab(OPNEnvelopeDisplayWidget& widget, int w, int h)
    {
        widget.resize(w, h);
        return widget.grab().toImage();
    }
};

TEST_F(OPNEnvelopeDisplayTest, AttackEndsAtTheScaledPixel)
{
    // On 100 pixels AR 16 ends at (95, 0); on 200 at (190, 0): the curve scales with the height.
    const OPNEnvelopeSettings s = envelope(16, 0, 0, 0, 0, 0);
    struct SizeCase { int w, h, attackEndX; };
    const SizeCase sizes[] = {{300, 100, 95}, {400, 200, 190}, {120, 60, 57}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.h);
        OPNEnvelopeDisplayWidget widget;
        widget.setSettings(&s);
        const QImage image = grab(widget, size.w, size.h);
        const QList<QPointF> points = widget.getPoints();
        EXPECT_EQ(int(points[0].x() * size.h), size.attackEndX);
        // The level line runs down from the attack's end; left of the middle of the attack the top row is clear.
        const QColor level = image.pixelColor(size.attackEndX, size.h / 2);
        EXPECT_EQ(level.rgb(), widget.levelColor().rgb());
        EXPECT_EQ(image.pixelColor(size.attackEndX / 4, 3).rgb(), widget.backgroundColor().rgb());
    }
}

TEST_F(OPNEnvelopeDisplayTest, WithoutSettingsOrAttackOnlyTheFrameAndFloor)
{
    OPNEnvelopeDisplayWidget widget;
    QImage image = grab(widget, 200, 100);
    EXPECT_EQ(image.pixelColor(100, 50).rgb(), widget.backgroundColor().rgb());
    EXPECT_NE(image.pixelColor(0, 50).rgb(), widget.backgroundColor().rgb()); // the outline

    const OPNEnvelopeSettings silent = envelope(0, 0, 31, 0, 31, 15);
    widget.setSettings(&silent);
    image = grab(widget, 200, 100);
    const QColor floor = image.pixelColor(100, 99); // the flat line, under the antialiased outline
    EXPECT_GT(floor.blue(), floor.red() + 64);
    EXPECT_EQ(image.pixelColor(100, 50).rgb(), widget.backgroundColor().rgb());
}

TEST_F(OPNEnvelopeDisplayTest, ReleaseIsDrawnInItsOwnColour)
{
    // D2R 0 and RR 0: the flat line at the sustain level is the release colour, drawn last.
    const OPNEnvelopeSettings s = envelope(31, 0, 31, 10, 0, 0);
    OPNEnvelopeDisplayWidget widget;
    widget.setSettings(&s);
    const QImage image = grab(widget, 200, 90);
    const int sustainY = int(10.0 / 15.0 * 90);
    EXPECT_EQ(image.pixelColor(150, sustainY).rgb(), widget.releaseColor().rgb());
}

} // namespace

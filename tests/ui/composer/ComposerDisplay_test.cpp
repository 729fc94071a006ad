/*
 * Drives the composer's picture display and its scale strip and checks the pixels, geometry and
 * signals that come out. The fixture shows a new 24 x 24 ScaleWidget for each test, so the scale
 * starts at 1.0, and moveWith imitates a drag with a single move event. The display tests build
 * their own widget and read it back with grab.
 */
#include "support/ComposerTest.h"

#include "ui/composer/ComposerDisplayWidget.h"
#include "ui/composer/ScaleWidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {

class ComposerDisplayTest : public ComposerTest
{
protected:
    void SetUp() override
    {
        scale.resize(24, 24);
        scale.show();
    }

    // A move over the strip with the given buttons held.
    void moveWith(Qt::MouseButtons buttons, int y)
    {
        const QPointF position(12, y);
        // A move event has no button of its own; the held ones go in the buttons argument.
        // sendEvent delivers at once, so the result can be checked on return.
        QMouseEvent move(QEvent::MouseMove, position, scale.mapToGlobal(position), Qt::NoButton, buttons,
                         Qt::NoModifier);
        QApplication::sendEvent(&scale, &move);
    }

    ScaleWidget scale;
};

} // namespace

TEST_F(ComposerDisplayTest, DisplayShowsWhiteUntilGivenAPicture)
{
    ComposerDisplayWidget display;
    display.resize(100, 50);
    const QImage blank = display.grab().toImage();
    EXPECT_EQ(inkedPixels(blank), 0);
    EXPECT_EQ(blank.size(), QSize(100, 50));
}

TEST_F(ComposerDisplayTest, DisplayStretchesThePictureOverItsWholeArea)
{
    ComposerDisplayWidget display;
    display.resize(100, 50);
    QPixmap picture(10, 10);
    picture.fill(Qt::red);
    // A 10 x 10 picture filling 100 x 50 shows that the aspect ratio is not kept.
    display.show(&picture);
    const QImage shown = display.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(99, 49), qRgb(255, 0, 0));
    EXPECT_EQ(inkedPixels(shown), 100 * 50);
}

TEST_F(ComposerDisplayTest, SquareSideFollowsTheScale)
{
    struct SideCase {
        int y;
        // 1 + (12 - y) * 0.1, held between 0.1 and 4.0: y = 0 gives 2.2, while y = -20 gives 4.2
        // and is cut to 4.0.
        float scale;
        // The sides fit a straight line from 4 at scale 0.1 to 20 at 4.0, rounded: 2.2 gives 4 +
        // 16 * 2.1 / 3.9 = 12.6, so 13.
        int side;
    };
    // In a 24 x 24 strip: the centre is y = 12; each pixel above it adds 0.1.
    const SideCase cases[] = {
        {12, 1.0f, 8}, {0, 2.2f, 13}, {-20, 4.0f, 20}, {-18, 4.0f, 20}, {30, 0.1f, 4}, {21, 0.1f, 4}, {20, 0.2f, 4},
    };
    QSignalSpy changed(&scale, &ScaleWidget::scaleChanged);
    for (const SideCase& c : cases) {
        SCOPED_TRACE(c.y);
        moveWith(Qt::LeftButton, c.y);
        EXPECT_FLOAT_EQ(scale.scale(), c.scale);
        EXPECT_EQ(scale.square().width(), c.side);
        EXPECT_EQ(scale.square().height(), c.side);
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_FLOAT_EQ(changed.last().at(0).toFloat(), c.scale);
    }
    // One signal per move, also when the value stays the same, as from y = -20 to y = -18.
    EXPECT_EQ(changed.count(), int(std::size(cases)));
}

TEST_F(ComposerDisplayTest, SquareIsCentredAndDrawn)
{
    // The largest side, 20, leaves (24 - 20) / 2 = 2 pixels around the square.
    moveWith(Qt::LeftButton, -20);
    const QRect square = scale.square();
    EXPECT_EQ(square, QRect(2, 2, 20, 20));
    const QImage drawn = scale.grab().toImage();
    // The outline is darker than the background; the middle is left unpainted.
    const QColor background = scale.palette().color(scale.backgroundRole());
    EXPECT_LT(QColor(drawn.pixel(2, 12)).lightness(), background.lightness());
    EXPECT_EQ(QColor(drawn.pixel(12, 12)).lightness(), background.lightness());
}

TEST_F(ComposerDisplayTest, OnlyLeftButtonDragsChangeTheScale)
{
    QSignalSpy changed(&scale, &ScaleWidget::scaleChanged);
    moveWith(Qt::RightButton, 0);
    moveWith(Qt::NoButton, 0);
    QTest::mousePress(&scale, Qt::LeftButton, Qt::NoModifier, QPoint(12, 0));
    QTest::mouseRelease(&scale, Qt::LeftButton, Qt::NoModifier, QPoint(12, 0));
    EXPECT_FLOAT_EQ(scale.scale(), 1.0f);
    EXPECT_EQ(changed.count(), 0);

    // Held left button together with another one still counts.
    moveWith(Qt::LeftButton | Qt::RightButton, 2);
    EXPECT_FLOAT_EQ(scale.scale(), 2.0f);
}

TEST_F(ComposerDisplayTest, DoubleClickWithAnyButtonResets)
{
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(button);
        moveWith(Qt::LeftButton, 0);
        // Created after the move, so that only the double click's signal is counted. Read as a
        // drag, y = 3 would have given 1.9.
        QSignalSpy changed(&scale, &ScaleWidget::scaleChanged);
        QTest::mouseDClick(&scale, button, Qt::NoModifier, QPoint(12, 3));
        EXPECT_FLOAT_EQ(scale.scale(), 1.0f);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_FLOAT_EQ(changed.first().at(0).toFloat(), 1.0f);
    }
}

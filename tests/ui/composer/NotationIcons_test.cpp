/*
 * Draws each listed notation icon from the Qt resources and checks that it is a valid, square SVG
 * with a plausible amount of ink.
 */
#include "support/ComposerTest.h"

#include "resources/VelloResources.h"

#include <QPainter>
#include <QSvgRenderer>

class NotationIconsTest : public ComposerTest
{
};

TEST_F(NotationIconsTest, EveryIconIsASquareSvgThatDrawsSomething)
{
    VelloResources::init();
    const char* const icons[] = {
        "clefs/treble",       "clefs/bass",          "accidentals/sharp",   "accidentals/flat",
        "dynamics/mezzo",     "dynamics/piano",      "dynamics/forte",      "notes/whole",
        "notes/half",         "notes/quarter",       "notes/eighth",        "notes/sixteenth",
        "notes/eighths_beamed", "notes/sixteenths_beamed", "rests/whole",   "rests/half",
        "rests/quarter",      "rests/eighth",        "rests/sixteenth",
    };
    for (const char* icon : icons) {
        SCOPED_TRACE(icon);
        QSvgRenderer svg(QStringLiteral(":/icons/notation/%1.svg").arg(QLatin1String(icon)));
        ASSERT_TRUE(svg.isValid());
        // Equal sides keep the icon from being stretched when it is drawn into the square image
        // below.
        EXPECT_EQ(svg.viewBox().width(), svg.viewBox().height());
        QImage drawn(32, 32, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        svg.render(&painter);
        // Painting has to end before the image is read.
        painter.end();
        const int inked = inkedPixels(drawn);
        // Something, but not a filled square.
        EXPECT_GT(inked, 20);
        // Of the 1024 pixels, 21 to 511 may be other than white. A faintly tinted pixel counts as
        // much as a black one.
        EXPECT_LT(inked, 32 * 32 / 2);
    }
}

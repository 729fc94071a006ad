/*
 * Checks how one strip is made: the random glyphs picked for it, the white image they are painted
 * on, and the worker thread that delivers it. The glyph tests pass seeded generators to nextGlyph,
 * so their numbers repeat from run to run. The strip tests go through a RenderWorker and look at
 * size, ink and opacity instead of exact pixels.
 */
#include "support/ComposerTest.h"

#include "ui/composer/TrackRenderer.h"

#include <QRandomGenerator>
#include <QSet>

using TrackRenderer::Glyph;

class TrackRendererTest : public ComposerTest
{
};

TEST_F(TrackRendererTest, GlyphsStartInsideTheStripAndAreNeverWhite)
{
    // Width 1 is the tightest case, as it leaves 0 as the one allowed x.
    const int widths[] = {1, 37, 800};
    for (int width : widths) {
        SCOPED_TRACE(width);
        QRandomGenerator random(12345);
        QSet<int> colors;
        bool sawEmpty = false;
        for (int i = 0; i < 20000; ++i) {
            const Glyph glyph = TrackRenderer::nextGlyph(random, width);
            ASSERT_GE(glyph.width, 0);
            ASSERT_LT(glyph.width, TrackRenderer::GlyphSizeLimit);
            ASSERT_GE(glyph.height, 0);
            ASSERT_LT(glyph.height, TrackRenderer::GlyphSizeLimit);
            ASSERT_GE(glyph.x, 0);
            ASSERT_LT(glyph.x, width);
            ASSERT_GE(glyph.y, 0);
            ASSERT_LT(glyph.y, TrackRenderer::StripHeight);
            ASSERT_NE(glyph.color, int(Qt::white));
            colors.insert(glyph.color);
            sawEmpty = sawEmpty || glyph.width == 0 || glyph.height == 0;
        }
        // Every global colour but white turns up, color0 included.
        EXPECT_EQ(colors.size(), 18);
        EXPECT_TRUE(colors.contains(int(Qt::color0)));
        // Qt numbers color0 to darkYellow from 0 to 18. These 19 values less white make 18, and
        // transparent, number 19, stays out of reach.
        EXPECT_TRUE(colors.contains(int(Qt::darkYellow)));
        // A glyph with no width or no height is allowed, so drawing code has to cope with it.
        EXPECT_TRUE(sawEmpty);
    }
}

TEST_F(TrackRendererTest, GlyphsAreDrawnInTheOrderWidthHeightColourXY)
{
    QRandomGenerator random(7);
    // The same seed gives the same numbers, so the replay matches only while nextGlyph takes them
    // in the order used below.
    QRandomGenerator replay(7);
    const Glyph glyph = TrackRenderer::nextGlyph(random, 640);
    EXPECT_EQ(glyph.width, int(replay.generateDouble() * 200));
    EXPECT_EQ(glyph.height, int(replay.generateDouble() * 200));
    int color = int(Qt::white);
    // White is number 3, so a random value from 3/19 up to 4/19 is thrown away and the next one is
    // taken. Each such retry moves x and y one number further along the sequence.
    while (color == int(Qt::white))
        color = int(replay.generateDouble() * 19);
    EXPECT_EQ(glyph.color, color);
    EXPECT_EQ(glyph.x, int(replay.generateDouble() * 640));
    EXPECT_EQ(glyph.y, int(replay.generateDouble() * 128));
}

TEST_F(TrackRendererTest, AStripIsWhiteStrewnWithGlyphs)
{
    TrackRenderer::RenderWorker worker;
    // Called directly, render works in this thread and returns the strip. It accepts a null track.
    const QImage strip = worker.render(nullptr, 500, false, 0.0f, 0.0f);
    ASSERT_EQ(strip.size(), QSize(500, TrackRenderer::StripHeight));
    const int inked = inkedPixels(strip);
    EXPECT_GT(inked, 500);
    EXPECT_LT(inked, 500 * TrackRenderer::StripHeight);
    // Opaque everywhere: where no glyph fell the strip stays white, not transparent.
    const QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    bool opaque = true;
    for (int y = 0; y < argb.height() && opaque; ++y)
        for (int x = 0; x < argb.width() && opaque; ++x)
            opaque = qAlpha(argb.pixel(x, y)) == 255;
    EXPECT_TRUE(opaque);

    EXPECT_TRUE(worker.render(nullptr, 0, false, 0.0f, 0.0f).isNull());
}

TEST_F(TrackRendererTest, AWorkerDeliversItsStripFromItsOwnThread)
{
    TrackRenderer::RenderWorker worker;
    QSignalSpy spy(&worker, &TrackRenderer::RenderWorker::finished);
    worker.doRender(nullptr, 200, false, 0.0f, 0.0f);
    ASSERT_TRUE(waitForSignal(spy));
    // The worker sends itself along with the strip, so a receiver can tell whose strip has
    // arrived.
    EXPECT_EQ(spy.first().at(0).value<TrackRenderer::RenderWorker*>(), &worker);
    EXPECT_EQ(spy.first().at(1).value<QImage>().size(), QSize(200, TrackRenderer::StripHeight));
}

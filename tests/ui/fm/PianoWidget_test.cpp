#include "support/FMApp.h"

#include "ui/fm/PianoWidget.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PianoKeyAt, KeysUnderPoints)
{
    struct KeyCase { int h; int x, y; int first; int key; };
    const KeyCase cases[] = {
        {192, 20, 50, 2, 25},   // black key after C
        {192, 20, 150, 2, 24},  // below the black keys: white C
        {192, 5, 50, 2, 24},    // left of the first black key
        {192, 196 + 20, 150, 2, 36},
        {192, 100, 150, 2, 24 + 5}, // white key 3 (x 84-111) is F
        {192, 100, 50, 2, 24 + 6},  // black F# at 98-117
        {192, 20, 150, 5, 60},  // header C5 starts at key 60
        {384, 40, 100, 2, 25},  // everything scales with the height
        {96, 10, 30, 2, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " (" << c.x << "," << c.y << ")");
        EXPECT_EQ(PianoWidget::keyAt(QPoint(c.x, c.y), c.h, c.first), c.key);
    }
}

class PianoWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        piano = std::make_unique<PianoWidget>();
        piano->resize(600, 192);
        piano->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(piano.get()));
    }

    std::unique_ptr<PianoWidget> piano;
};

TEST_F(PianoWidgetTest, ClickPlaysAndReleasesTheSameKey)
{
    QSignalSpy pressed(piano.get(), &PianoWidget::keyPressed);
    QSignalSpy released(piano.get(), &PianoWidget::keyReleased);
    QTest::mousePress(piano.get(), Qt::LeftButton, {}, QPoint(20, 50));
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0][0].value<char>(), 25);
    EXPECT_EQ(pressed[0][1].toInt(), 100);
    EXPECT_EQ(piano->heldKeys(), QList<int>{25});
    QTest::mouseRelease(piano.get(), Qt::LeftButton, {}, QPoint(20, 50));
    EXPECT_TRUE(piano->heldKeys().isEmpty());

    // Dragged onto another key, or up into the header, the release still lets go of the key pressed.
    for (const QPoint releaseAt : {QPoint(300, 150), QPoint(20, 5)}) {
        SCOPED_TRACE(releaseAt.x());
        pressed.clear();
        released.clear();
        QTest::mousePress(piano.get(), Qt::LeftButton, {}, QPoint(20, 150));
        QTest::mouseRelease(piano.get(), Qt::LeftButton, {}, releaseAt);
        ASSERT_EQ(released.size(), 1);
        EXPECT_EQ(released[0][0].value<char>(), 24);
    }
    EXPECT_TRUE(piano->heldKeys().isEmpty());
}

TEST_F(PianoWidgetTest, TheDescriptionNamesTheHeldKeysFromLowToHigh)
{
    EXPECT_EQ(piano->accessibleDescription(), QStringLiteral("No key held"));
    // The mouse's key, then two from a MIDI keyboard, the higher first.
    QTest::mousePress(piano.get(), Qt::LeftButton, {}, QPoint(20, 50));
    EXPECT_EQ(piano->accessibleDescription(), QStringLiteral("Held: Db2"));
    piano->pressKey(69);
    piano->pressKey(57);
    EXPECT_EQ(piano->accessibleDescription(), QStringLiteral("Held: Db2, A4, A5"));
    QTest::mouseRelease(piano.get(), Qt::LeftButton, {}, QPoint(20, 50));
    EXPECT_EQ(piano->accessibleDescription(), QStringLiteral("Held: A4, A5"));
    piano->releaseKey(69);
    piano->releaseKey(57);
    EXPECT_EQ(piano->accessibleDescription(), QStringLiteral("No key held"));
}

TEST_F(PianoWidgetTest, HeldKeysAreKeptOnce)
{
    piano->pressKey(60);
    piano->pressKey(60);
    EXPECT_EQ(piano->heldKeys(), QList<int>{60});
    piano->releaseKey(60);
    EXPECT_TRUE(piano->heldKeys().isEmpty());
}

TEST_F(PianoWidgetTest, PressKeyScrollsOnlyWhenOutOfView)
{
    piano->pressKey(30); // visible: octave 2 stays first
    EXPECT_EQ(piano->firstOctave(), 2);
    piano->pressKey(5);
    EXPECT_EQ(piano->firstOctave(), 0);
    piano->pressKey(100);
    EXPECT_EQ(piano->firstOctave(), 8);
}

TEST_F(PianoWidgetTest, HeadersScrollByOctaves)
{
    QTest::mouseClick(piano.get(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(piano->firstOctave(), 1);
    QTest::mouseClick(piano.get(), Qt::LeftButton, {}, QPoint(250, 10)); // a middle header
    EXPECT_EQ(piano->firstOctave(), 1);
    QTest::mouseClick(piano.get(), Qt::LeftButton, {}, QPoint(595, 10)); // the last, partly shown
    EXPECT_EQ(piano->firstOctave(), 2);
}

TEST_F(PianoWidgetTest, OnlyMidiKeysAreEmitted)
{
    QSignalSpy pressed(piano.get(), &PianoWidget::keyPressed);
    QSignalSpy released(piano.get(), &PianoWidget::keyReleased);
    for (int i = 0; i < 20; ++i)
        QTest::mouseClick(piano.get(), Qt::LeftButton, {}, QPoint(595, 10));
    // Keys 120-127 play in the last octave; 128 and above do nothing.
    QTest::mouseClick(piano.get(), Qt::LeftButton, {}, QPoint(130, 150)); // G of octave 10 = 127
    QTest::mouseClick(piano.get(), Qt::LeftButton, {}, QPoint(190, 150)); // B of octave 10 = 131
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(int(pressed[0][0].value<char>()), 127);
    EXPECT_EQ(released.size(), 1);

    for (int i = 0; i < 20; ++i)
        QTest::mouseClick(piano.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(piano->firstOctave(), 0);
    QTest::mouseClick(piano.get(), Qt::LeftButton, {}, QPoint(5, 150));
    EXPECT_EQ(int(pressed.last()[0].value<char>()), 0);
}

TEST_F(PianoWidgetTest, HeldKeyIsPaintedOverTheCache)
{
    piano->pressKey(24);
    QImage image = piano->grab().toImage();
    // Under the black keys, white C shows held; the grab repaints fully, then the overlay on screen.
    EXPECT_EQ(image.pixelColor(5, 150).rgb(), piano->activeKeyColor().rgb());
    piano->releaseKey(24);
    image = piano->grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 150).rgb(), piano->whiteKeyColor().rgb());
    EXPECT_FALSE(piano->accessibleName().isEmpty());
}

} // namespace

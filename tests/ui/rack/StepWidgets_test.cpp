// The pictures inside a row: the step buttons, the step keys and velocities strips and the miniature
// piano roll, measured in pixels and clicked as a user clicks them.
#include "support/RackTest.h"

#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/rack/PRDisplayWidget.h"
#include "ui/rack/StepKeysWidget.h"
#include "ui/rack/StepSequencerWidget.h"
#include "ui/rack/StepVelocitiesWidget.h"
#include "ui_ChannelWidget.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

class StepWidgetsTest : public RackTest
{
protected:
    StepSequencerWidget& steps(int index) { return *row(index).form()->stepSequencer; }
    // The lit-step flags after a full paint.
    std::vector<char> litAfterPaint(int index)
    {
        steps(index).doUpdate(0, true);
        steps(index).grab();
        return steps(index).litSteps();
    }
};

TEST_F(StepWidgetsTest, StepsLightOnlyForNotesStartingExactlyOnThem)
{
    openRack(1);
    struct Case {
        float time;
        float duration;
        int litStep;
    };
    const Case cases[] = {{1.0f, 0.25f, 4}, {1.1f, 0.25f, -1}, {0.0f, 2.0f, 0}, {3.75f, 0.25f, 15}, {4.0f, 0.25f, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        qDeleteAll(track(0).items());
        track(0).items().clear();
        track(0).addItem(c.time, Note(64, c.duration, 100));
        const std::vector<char> lit = litAfterPaint(0);
        ASSERT_EQ(lit.size(), 16u);
        for (int step = 0; step < 16; ++step)
            EXPECT_EQ(bool(lit[step]), step == c.litStep) << step;
    }
    qDeleteAll(track(0).items());
    track(0).items().clear();
}

TEST_F(StepWidgetsTest, ARowIsOneBarWide)
{
    openRack(1);
    struct Case {
        int beatsPerBar;
        int steps;
        int width;
    };
    const Case cases[] = {{3, 12, 261}, {4, 16, 349}, {1, 4, 85}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beatsPerBar);
        project().setBeatsPerBar(c.beatsPerBar);
        window().doUpdate();
        QTest::qWait(0);
        EXPECT_EQ(litAfterPaint(0).size(), size_t(c.steps));
        EXPECT_EQ(steps(0).width(), c.width);
    }
}

TEST_F(StepWidgetsTest, StepColoursAlternateByBeatAndDarkenWhenUnlit)
{
    openRack(1);
    track(0).addItem(0, Note(60, 0.25f, 100));
    track(0).addItem(1.0f, Note(60, 0.25f, 100));
    window().doUpdate();
    steps(0).grab();
    const QImage image = steps(0).grab().toImage();
    const QColor even = steps(0).stepColor();
    const QColor odd = steps(0).otherStepColor();
    struct Case {
        int step;
        QColor color;
    };
    const Case cases[] = {{0, even}, {3, even.darker(200)}, {4, odd}, {5, odd.darker(200)}, {8, even.darker(200)},
                          {12, odd.darker(200)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Inside the body, below the light.
        EXPECT_EQ(image.pixelColor(c.step * 22 + 9, 20).name(), c.color.name());
    }
}

TEST_F(StepWidgetsTest, ClicksWriteAndEraseKey60)
{
    openRack(1);
    QTest::mouseClick(&steps(0), Qt::LeftButton, {}, QPoint(21, 10));
    QTest::mouseClick(&steps(0), Qt::LeftButton, {}, QPoint(22, 10));
    QTest::mouseClick(&steps(0), Qt::LeftButton, {}, QPoint(22, 10));
    ASSERT_EQ(track(0).items().size(), 2);
    EXPECT_EQ(track(0).items().at(0)->time(), 0.0f);
    EXPECT_EQ(track(0).items().at(1)->time(), 0.25f);
    EXPECT_EQ(track(0).items().at(1)->note(), Note(60, 0.25f, 100));
    EXPECT_TRUE(bool(litAfterPaint(0)[1]));

    QTest::mouseClick(&steps(0), Qt::RightButton, {}, QPoint(30, 10));
    EXPECT_EQ(track(0).items().size(), 1);
    EXPECT_FALSE(bool(litAfterPaint(0)[1]));
    // A note of another key is left alone by a right click.
    track(0).addItem(0.5f, Note(62, 0.25f, 100));
    QTest::mouseClick(&steps(0), Qt::RightButton, {}, QPoint(2 * 22 + 3, 10));
    EXPECT_EQ(track(0).items().size(), 2);
    undoStack().undo();
    EXPECT_EQ(track(0).items().size(), 2);
    // The right click on step 1 is undone: its note is back.
    undoStack().undo();
    EXPECT_EQ(track(0).items().size(), 3);
}

TEST_F(StepWidgetsTest, StepKeysPickKeysByHeightAndHalf)
{
    openRack(1);
    StepKeysWidget keys(nullptr, &context());
    keys.resize(22 * 16, 168);
    // 22 px above the bottom of octave 5 (keys 60–71): semitone 3 on the left half, 2 on the right.
    const int octaveBottom = StepKeysWidget::kKeyboardHeight - keys.scroll() - 5 * StepKeysWidget::kOctaveHeight;
    EXPECT_EQ(keys.keyAt(QPoint(3, octaveBottom - 22)), 63);
    EXPECT_EQ(keys.keyAt(QPoint(15, octaveBottom - 22)), 62);
    QSignalSpy clicked(&keys, &StepKeysWidget::clicked);
    QTest::mouseClick(&keys, Qt::RightButton, {}, QPoint(2 * 22 + 15, octaveBottom - 22));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_EQ(clicked.at(0).at(1).toInt(), 2);
    EXPECT_EQ(clicked.at(0).at(2).toInt(), 62);
}

TEST_F(StepWidgetsTest, TheWheelStaysOnTheKeyboard)
{
    openRack(1);
    StepKeysWidget keys(nullptr, &context());
    keys.resize(100, 168);
    auto turn = [&keys](int notches) {
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&keys, &wheel);
    };
    turn(1);
    EXPECT_EQ(keys.scroll(), 165);
    turn(1000);
    EXPECT_EQ(keys.scroll(), 0);
    turn(-1000);
    EXPECT_EQ(keys.scroll(), StepKeysWidget::kKeyboardHeight - 168);
    keys.resize(100, 700);
    turn(-1);
    EXPECT_EQ(keys.scroll(), 0);
}

TEST_F(StepWidgetsTest, StepKeysHighlightTheStepsKey)
{
    openRack(1);
    track(0).addItem(0.25f, Note(61, 0.25f, 100));
    StepKeysWidget keys(nullptr, &context());
    keys.resize(22 * 16, 168);
    const QImage image = keys.grab().toImage();
    const int octaveBottom = StepKeysWidget::kKeyboardHeight - keys.scroll() - 5 * StepKeysWidget::kOctaveHeight;
    // The first black key of octave 5 in column 1, and the same key unlit in column 2.
    EXPECT_EQ(image.pixelColor(22 + 5, octaveBottom - 10).name(), keys.activeKeyColor().name());
    EXPECT_EQ(image.pixelColor(2 * 22 + 5, octaveBottom - 10).name(), keys.blackKeyColor().name());
}

TEST_F(StepWidgetsTest, VelocityBarsReachTheirHeight)
{
    openRack(1);
    track(0).addItem(0, Note(60, 0.25f, 100));
    track(0).addItem(0.25f, Note(60, 0.25f, 0));
    track(0).addItem(0.5f, Note(60, 0.25f, 50));
    StepVelocitiesWidget bars(nullptr, &context());
    bars.resize(22 * 16, 116);
    const QImage image = bars.grab().toImage();
    const QString fill = bars.barColor().name();
    EXPECT_EQ(image.pixelColor(5, 18).name(), fill);
    EXPECT_NE(image.pixelColor(5, 14).name(), fill);
    EXPECT_NE(image.pixelColor(22 + 5, 100).name(), fill);
    EXPECT_EQ(image.pixelColor(2 * 22 + 5, 70).name(), fill);
    EXPECT_NE(image.pixelColor(2 * 22 + 5, 62).name(), fill);
}

TEST_F(StepWidgetsTest, TheMiniRollScalesNotesToItsSize)
{
    openRack(1);
    PRDisplayWidget display(nullptr, &context(), 0);
    display.resize(192, 40);
    track(0).addItem(0, Note(60, 2, 100));
    track(0).addItem(2, Note(72, 2, 100));
    display.doUpdate(0, true);
    EXPECT_EQ(display.range(), qMakePair(60, 72));
    const QImage image = display.grab().toImage();
    // Antialiased lines: a pixel is inked when it is not the background.
    auto inked = [&](int x, int y) { return image.pixelColor(x, y) != display.backgroundColor(); };
    // Key 60 at y = 36 over the first half, key 72 at y = 4 over the second.
    EXPECT_TRUE(inked(50, 36));
    EXPECT_TRUE(inked(150, 4));
    EXPECT_FALSE(inked(150, 36));
    EXPECT_FALSE(inked(50, 4));
    EXPECT_FALSE(inked(50, 20));

    // Every press asks for the piano roll.
    QSignalSpy asked(&display, &PRDisplayWidget::pianoRollTriggered);
    QTest::mouseClick(&display, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseClick(&display, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(asked.size(), 2);
    // Not playing: no cursor.
    display.doUpdate(1, false);
    EXPECT_EQ(display.cursorX(), -1);
}

TEST_F(StepWidgetsTest, PaintingAMiniRollLeavesTheProjectAsItWas)
{
    openRack(2);
    // Another channel's notes give the pattern a length, so the paint goes as far as the notes.
    track(1).addItem(0, Note(60, 4, 100));
    const QMap<int, Track*> before = project().getFrontPattern()->tracks();
    // A channel without a track in the front pattern, and an index past the last channel (a row the rack
    // is about to drop).
    for (int channel : {0, 5}) {
        SCOPED_TRACE(channel);
        PRDisplayWidget display(nullptr, &context(), channel);
        display.resize(192, 40);
        const QImage image = display.grab().toImage();
        EXPECT_EQ(display.range(), qMakePair(0, 0));
        EXPECT_EQ(image.pixelColor(96, 20), display.backgroundColor());
        EXPECT_EQ(project().getFrontPattern()->tracks(), before);
    }
    EXPECT_EQ(undoStack().count(), 0);
}

TEST_F(StepWidgetsTest, AMiniRollPressOpensThePianoRollThroughTheRack)
{
    openRack(2);
    track(1).addItem(0, Note(60, 1, 100));
    track(1).usePianoRoll();
    window().doUpdate();
    ASSERT_EQ(row(1).form()->trackStackedWidget->currentIndex(), 1);
    QSignalSpy asked(&rack(), &ChannelsWidget::pianoRollTriggered);
    QTest::mouseClick(row(1).form()->prDisplay, Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(asked.at(0).at(1).toBool());
}

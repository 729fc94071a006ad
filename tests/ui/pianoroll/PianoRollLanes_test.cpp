// The keys column and the pitch lane under the mouse.
#include "PianoRollSupport.h"

#include "ui/pianoroll/PianoRollKeysWidget.h"
#include "ui/pianoroll/PianoRollPitchWidget.h"

#include <QSignalSpy>
#include <QTabWidget>

TEST_F(PianoRollTest, KeysSoundWherePressedAndReleaseWhatSounded)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    PianoRollKeysWidget* keys = roll->keysWidget();
    EXPECT_EQ(keys->width(), 128);
    EXPECT_EQ(keys->length(), 108 * 14);
    QSignalSpy on(roll, &PianoRollWidget::keyOn);
    QSignalSpy off(roll, &PianoRollWidget::keyOff);
    // The row of key 61 in the black half.
    const int y = 108 * 14 - keys->scrollPosition() - 1 - 61 * 14 - 7;
    QTest::mousePress(keys, Qt::LeftButton, {}, QPoint(10, y));
    ASSERT_EQ(on.count(), 1);
    EXPECT_EQ(on.first().at(0).toInt(), 61);
    EXPECT_EQ(on.first().at(1).toInt(), 100);
    EXPECT_TRUE(keys->pressedKeys().contains(61));
    // Released elsewhere: the key that sounded goes off.
    QTest::mouseRelease(keys, Qt::LeftButton, {}, QPoint(10, y - 40));
    ASSERT_EQ(off.count(), 1);
    EXPECT_EQ(off.first().at(0).toInt(), 61);
    EXPECT_FALSE(keys->pressedKeys().contains(61));

    keys->pressKey(60);
    keys->pressKey(60);
    keys->releaseKey(60);
    EXPECT_FALSE(keys->pressedKeys().contains(60));
}

TEST_F(PianoRollTest, OnlyChannelsWithPitchChangesGetThePitchLane)
{
    PianoRollWidget* tone = openRoll(0);
    ASSERT_NE(tone, nullptr);
    EXPECT_NE(tone->pitchWidget(), nullptr);
    auto* tabs = tone->ganttWidget()->findChild<QTabWidget*>("tabWidget");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Note velocities"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Channel pitch"));

    window().pianoRollTriggered(3, true);
    auto* noise = qobject_cast<PianoRollWidget*>(window().area()->activeSubWindow()->widget());
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->pitchWidget(), nullptr);
}

TEST_F(PianoRollTest, PitchLaneAddsMovesAndSelectsPoints)
{
    PianoRollWidget* roll = openRoll(0);
    ASSERT_NE(roll, nullptr);
    auto* tabs = roll->ganttWidget()->findChild<QTabWidget*>("tabWidget");
    tabs->setCurrentIndex(1);
    PianoRollPitchWidget* lane = roll->pitchWidget();
    ASSERT_NE(lane, nullptr);
    ASSERT_TRUE(lane->isVisible());
    EXPECT_EQ(lane->height(), 128);

    // A click 20 px in at y = 32: a point at 0.25 beat (snapped) of pitch 0.5.
    QTest::mouseMove(lane, QPoint(20, 32));
    QTest::mousePress(lane, Qt::LeftButton, {}, QPoint(20, 32));
    QTest::mouseRelease(lane, Qt::LeftButton, {}, QPoint(20, 32));
    ASSERT_EQ(track(roll).pitchChanges().size(), 1);
    EXPECT_FLOAT_EQ(track(roll).pitchChanges().first()->time(), 0.25f);
    EXPECT_FLOAT_EQ(track(roll).pitchChanges().first()->pitch(), 0.5f);

    // Two more points, then a band with Shift takes the later two into the selection.
    track(roll).addPitchChange(1.0f, 0.0f);
    track(roll).addPitchChange(2.0f, -0.5f);
    window().doUpdate();
    QTest::mousePress(lane, Qt::LeftButton, {}, QPoint(60, 2));
    QTest::mouseMove(lane, QPoint(140, 126));
    QTest::mouseRelease(lane, Qt::LeftButton, Qt::ShiftModifier, QPoint(140, 126));
    EXPECT_EQ(lane->selectedItems().size(), 2);

    // Drag the point at beat 1 by half a beat: both selected points move, in one step.
    const int before = undoStack().count();
    QTest::mouseMove(lane, QPoint(64, 64));
    QTest::mousePress(lane, Qt::LeftButton, {}, QPoint(64, 64));
    QTest::mouseMove(lane, QPoint(80, 64));
    QTest::mouseMove(lane, QPoint(96, 64));
    QTest::mouseRelease(lane, Qt::LeftButton, {}, QPoint(96, 64));
    EXPECT_EQ(undoStack().count(), before + 1);
    QList<float> times;
    for (const Track::PitchChange* change : track(roll).pitchChanges())
        times.append(change->time());
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (QList<float>{0.25f, 1.5f, 2.5f}));
    undoStack().undo();
    times.clear();
    for (const Track::PitchChange* change : track(roll).pitchChanges())
        times.append(change->time());
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (QList<float>{0.25f, 1.0f, 2.0f}));

    // Delete takes the selected points with it.
    roll->deleteTriggered();
    EXPECT_EQ(track(roll).pitchChanges().size(), 1);
}

// Notes drawn, dragged, resized and deleted in the roll with the mouse, as the track and the undo stack
// see them afterwards.
#include "PianoRollSupport.h"

#include "commands/NoteCommands.h"
#include "ui/pianoroll/PianoRollVelocitiesWidget.h"

namespace {

Track::Item* only(Track& track)
{
    EXPECT_EQ(track.items().size(), 1);
    return track.items().isEmpty() ? nullptr : track.items().first();
}

} // namespace

TEST_F(PianoRollTest, AClickDrawsABeatLongNoteThenTheLastReleasedLengthIsReused)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    showKey(roll, 60);
    click(roll, at(roll, 60, 1.0f, 2));
    Track::Item* first = only(track(roll));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, Track::Item(1.0f, Note(60, 1.0f, 100)));
    EXPECT_EQ(undoStack().text(undoStack().count() - 1), QStringLiteral("add note"));

    // Pull the end in by half a beat: the released length is 0.5 from now on.
    drag(roll, at(roll, 60, 2.0f, -1), {at(roll, 60, 1.75f, 1), at(roll, 60, 1.5f, 1)});
    EXPECT_FLOAT_EQ(first->duration(), 0.5f);
    EXPECT_FLOAT_EQ(roll->releasedDuration(), 0.5f);

    // An empty-place click first only clears the selection the resize left.
    click(roll, at(roll, 64, 3.0f, 2));
    EXPECT_EQ(track(roll).items().size(), 1);
    click(roll, at(roll, 64, 3.0f, 2));
    ASSERT_EQ(track(roll).items().size(), 2);
    EXPECT_EQ(*track(roll).items().last(), Track::Item(3.0f, Note(64, 0.5f, 100)));
}

TEST_F(PianoRollTest, ADragTwoRowsUpAndABeatRightIsOneUndoStep)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    showKey(roll, 60);
    track(roll).addItem(2.0f, Note(60, 1.0f, 70));
    window().doUpdate();
    const int before = undoStack().count();

    drag(roll, at(roll, 60, 2.0f, 8), {at(roll, 61, 2.5f, 8), at(roll, 62, 3.0f, 8)});
    Track::Item* note = only(track(roll));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(*note, Track::Item(3.0f, Note(62, 1.0f, 70)));
    EXPECT_EQ(undoStack().count(), before + 1);
    undoStack().undo();
    EXPECT_EQ(*note, Track::Item(2.0f, Note(60, 1.0f, 70)));
    undoStack().redo();
    EXPECT_EQ(*note, Track::Item(3.0f, Note(62, 1.0f, 70)));
}

TEST_F(PianoRollTest, NoDragLeavesANegativeTimeDurationOrKey)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    roll->ganttWidget()->scrollVertically(1.0f);
    QCoreApplication::processEvents();
    track(roll).addItem(1.0f, Note(1, 1.0f, 70));
    window().doUpdate();
    Track::Item* note = only(track(roll));
    ASSERT_NE(note, nullptr);

    // Far left and below the lowest row.
    drag(roll, at(roll, 1, 1.0f, 8), {at(roll, 0, 0.5f, 8), QPoint(-300, editor(roll)->height() + 200)});
    EXPECT_GE(note->time(), 0.0f);
    EXPECT_GE(note->note().key(), 0);
    EXPECT_FLOAT_EQ(note->duration(), 1.0f);

    // The start edge pulled past the end, then the end edge pulled before the start.
    drag(roll, at(roll, note->note().key(), note->time(), 1), {at(roll, note->note().key(), note->time() + 5.0f)});
    EXPECT_GT(note->duration(), 0.0f);
    const float end = note->time() + note->duration();
    drag(roll, at(roll, note->note().key(), end, -1), {QPoint(-500, 10)});
    EXPECT_GT(note->duration(), 0.0f);
    EXPECT_GE(note->time(), 0.0f);
}

TEST_F(PianoRollTest, DraggingManySelectedNotesIsOneStepAndStopsAtTheTopRow)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    roll->ganttWidget()->scrollVertically(0.0f);
    QCoreApplication::processEvents();
    for (int i = 0; i < 5; ++i)
        track(roll).addItem(float(i), Note(100 + i, 0.5f, 50));
    window().doUpdate();
    roll->selectAll();
    const int before = undoStack().count();

    // Ten rows up: the highest note stops at the top row, and the others keep their distance.
    drag(roll, at(roll, 100, 0.0f, 4), {at(roll, 103, 1.0f, 4), at(roll, 110, 2.0f, 4)});
    EXPECT_EQ(undoStack().count(), before + 1);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*track(roll).items()[i], Track::Item(float(i) + 2.0f, Note(103 + i, 0.5f, 50)));
    }
    undoStack().undo();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(*track(roll).items()[i], Track::Item(float(i), Note(100 + i, 0.5f, 50)));
}

TEST_F(PianoRollTest, RightClickDeletesAndUndoBringsTheSameNoteBack)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    showKey(roll, 60);
    track(roll).addItem(2.0f, Note(60, 2.0f, 70));
    window().doUpdate();

    click(roll, at(roll, 60, 3.0f), Qt::RightButton);
    EXPECT_TRUE(track(roll).items().isEmpty());
    undoStack().undo();
    Track::Item* back = only(track(roll));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(*back, Track::Item(2.0f, Note(60, 2.0f, 70)));

    // On empty space it changes nothing, and neither does its undo.
    const int before = undoStack().count();
    click(roll, at(roll, 64, 6.0f), Qt::RightButton);
    EXPECT_EQ(track(roll).items().size(), 1);
    if (undoStack().count() > before)
        undoStack().undo();
    EXPECT_EQ(*only(track(roll)), Track::Item(2.0f, Note(60, 2.0f, 70)));
}

TEST_F(PianoRollTest, DeleteTakesTheSelectedNotesAndUndoRestoresThem)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    Track::Item* kept = track(roll).addItem(0.0f, Note(60, 1.0f, 100));
    Track::Item* gone = track(roll).addItem(1.0f, Note(62, 1.0f, 100));
    window().doUpdate();
    roll->ganttWidget()->selectItems({gone});
    roll->deleteTriggered();
    ASSERT_EQ(track(roll).items().size(), 1);
    EXPECT_EQ(track(roll).items().first(), kept);
    // The deleted note left the selection: a second delete has nothing to take.
    EXPECT_TRUE(roll->ganttWidget()->selectedItems().isEmpty());
    const int count = undoStack().count();
    roll->deleteTriggered();
    EXPECT_EQ(undoStack().count(), count);
    undoStack().undo();
    EXPECT_EQ(track(roll).items().size(), 2);
    EXPECT_TRUE(track(roll).items().contains(gone));
}

TEST_F(PianoRollTest, VelocityLanePressesSetHeightsAndThreeAreOneStep)
{
    PianoRollWidget* roll = openRoll();
    ASSERT_NE(roll, nullptr);
    Track::Item* note = track(roll).addItem(0.0f, Note(60, 1.0f, 30));
    window().doUpdate();
    PianoRollVelocitiesWidget* lane = roll->velocitiesWidget();
    ASSERT_TRUE(lane->isVisible());
    EXPECT_EQ(lane->height(), 128);
    const int before = undoStack().count();
    struct Case { int y; int velocity; };
    const Case cases[] = {{72, 50}, {10, 100}, {127, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        QTest::mouseClick(lane, Qt::LeftButton, {}, QPoint(4, c.y));
        EXPECT_EQ(note->note().velocity(), c.velocity);
    }
    EXPECT_EQ(undoStack().count(), before + 1);
    undoStack().undo();
    EXPECT_EQ(note->note().velocity(), 30);
    // Between bars a press does nothing.
    QTest::mouseClick(lane, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(note->note().velocity(), 30);
}

TEST_F(PianoRollTest, TheRollOpensOnceAndClosesWithItsPattern)
{
    PianoRollWidget* roll = openRoll(1);
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(roll->windowTitle(), QStringLiteral("%1: Piano Roll").arg(project().getChannel(1).name()));
    EXPECT_TRUE(project().getFrontPattern()->getTrack(1)->doesUsePianoRoll());
    window().pianoRollTriggered(1, true);
    EXPECT_EQ(window().channelWindows().value(1).size(), 1);
    EXPECT_EQ(window().area()->activeSubWindow()->widget(), roll);

    window().pianoRollTriggered(1, false);
    EXPECT_TRUE(waitFor([&] { return window().channelWindows().value(1).isEmpty(); }));
    EXPECT_FALSE(project().getFrontPattern()->getTrack(1)->doesUsePianoRoll());
}

TEST_F(PianoRollTest, ARollWhoseTrackGoesAwayLetsGoAndCloses)
{
    PianoRollWidget* roll = openRoll(0);
    ASSERT_NE(roll, nullptr);
    QPointer<PianoRollWidget> watched(roll);
    track(roll).addItem(0.0f, Note(60, 1.0f, 100));
    window().doUpdate();
    roll->selectAll();
    // The channel's track is taken out of the pattern behind the roll's back (as a pattern or channel
    // deletion would): the next refresh lets go of it and the window closes.
    project().getFrontPattern()->setTrack(0, new Track);
    window().doUpdate();
    EXPECT_EQ(roll->track(), nullptr);
    EXPECT_TRUE(roll->ganttWidget()->selectedItems().isEmpty());
    EXPECT_TRUE(waitFor([&] { return watched.isNull(); }));
}

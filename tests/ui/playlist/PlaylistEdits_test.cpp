/*
 * Exercises direct editing on the playlist timeline: placing, removing and dragging items with the
 * mouse, and the clicks on the ruler that add changes, set the loop offset or move the play
 * position. Mouse events are sent to grid cells or ruler pixels, and the outcome is read from the
 * playlist, the undo stack and the widgets. Many tests also check the number of undo steps, since
 * one gesture should be undone in one go. Items made with place add no step, so those counts start
 * at 0.
 */
#include "support/PlaylistTest.h"

#include "commands/ProjectCommands.h"
#include "model/Pattern.h"
#include "model/Project.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

namespace {

using PlaylistEditsTest = PlaylistTest;

TEST_F(PlaylistEditsTest, LeftClickPlacesAPatternAndRightClickRemovesIt)
{
    // The column gives the beat and the row gives the pattern.
    click(cell(2, 0));
    ASSERT_EQ(playlist().items().size(), 1);
    EXPECT_FLOAT_EQ(playlist().items().first()->time(), 2.0f);
    EXPECT_EQ(playlist().items().first()->pattern(), 0);
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().text(0), QStringLiteral("add playlist item"));

    // Anywhere inside the bar (beats 2 to 6) takes the item out.
    click(cell(5, 0), Qt::RightButton);
    EXPECT_TRUE(playlist().items().isEmpty());
    // Index 0 still holds the addition, so the removal is at index 1.
    EXPECT_EQ(undoStack().text(1), QStringLiteral("delete playlist item"));
    undoStack().undo();
    EXPECT_EQ(playlist().items().size(), 1);

    // An empty pattern's row places nothing, but the pattern exists from then on.
    click(cell(2, 6));
    EXPECT_EQ(playlist().items().size(), 1);
    // The undone removal still counts, because the count of a QUndoStack includes commands that
    // can be redone.
    EXPECT_EQ(undoStack().count(), 2);
    // Row 6 is the seventh pattern, so at least seven must exist now.
    EXPECT_GE(project().patterns().size(), 7);
}

TEST_F(PlaylistEditsTest, ADragOfASelectionIsOneUndoStepAndTheNextDragAnother)
{
    // Dragging and undoing change the times of these same objects, so the pointers are read
    // throughout the test.
    Playlist::Item* first = place(0, 0);
    Playlist::Item* second = place(4, 1);
    Playlist::Item* third = place(8, 0);
    playlistWidget->selectAll();
    ASSERT_EQ(playlistWidget->ganttWidget()->selectedItems().size(), 3);

    // Grabbed inside the second bar, its start follows the mouse two beats on.
    drag(cell(4, 1), cell(6, 1));
    EXPECT_FLOAT_EQ(first->time(), 2.0f);
    EXPECT_FLOAT_EQ(second->time(), 6.0f);
    EXPECT_FLOAT_EQ(third->time(), 10.0f);
    ASSERT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().text(0), QStringLiteral("edit playlist"));

    // Left past the start: the earliest item stops at beat 0.
    drag(cell(7, 1), cell(0, 1));
    EXPECT_EQ(undoStack().count(), 2);
    // The mouse asks for seven beats to the left, but the first item is at beat 2, so the whole
    // selection moves by only two: 2, 6, 10 become 0, 4, 8. The spacing is kept.
    EXPECT_FLOAT_EQ(first->time(), 0.0f);
    EXPECT_FLOAT_EQ(second->time(), 4.0f);

    // The two drags were not merged: one undo gives the times after the first drag, the next gives
    // the original ones.
    undoStack().undo();
    EXPECT_FLOAT_EQ(first->time(), 2.0f);
    EXPECT_FLOAT_EQ(second->time(), 6.0f);
    EXPECT_FLOAT_EQ(third->time(), 10.0f);
    undoStack().undo();
    EXPECT_FLOAT_EQ(first->time(), 0.0f);
    EXPECT_FLOAT_EQ(second->time(), 4.0f);
    EXPECT_FLOAT_EQ(third->time(), 8.0f);
}

TEST_F(PlaylistEditsTest, DeleteTwiceThenUndoTwicePutsTheItemBackOnce)
{
    place(4, 0);
    place(12, 1);
    // A click inside an existing bar selects the item instead of placing another; beat 5 lies
    // within the bar that starts at 4.
    click(cell(5, 0));
    ASSERT_EQ(playlistWidget->ganttWidget()->selectedItems().size(), 1);
    playlistWidget->deleteTriggered();
    EXPECT_EQ(playlist().items().size(), 1);
    // The deleted item no longer counts as selected.
    EXPECT_TRUE(playlistWidget->ganttWidget()->selectedItems().isEmpty());
    playlistWidget->deleteTriggered();
    undoStack().undo();
    // Undoing with nothing left to undo does nothing, so the item must come back just once however
    // many steps the deletes made.
    undoStack().undo();
    EXPECT_EQ(playlist().items().size(), 2);
}

TEST_F(PlaylistEditsTest, ShiftClickOnTheRulerOffersTheFiveChangeKinds)
{
    QStringList offered;
    // Registered before the click, so that the handler is in place when the menu opens.
    whenPopup([&](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            offered << action->text();
        // Index 3 is "Envelope shape", the kind of change expected below.
        menu->actions().at(3)->trigger();
        menu->close();
    });
    // Five pixels into the cell of beat 6; the new change is put at 6.0.
    QTest::mouseClick(header(), Qt::LeftButton, Qt::ShiftModifier, QPoint(6 * kCell + 5, 10));
    EXPECT_EQ(offered, (QStringList{"LFO frequency", "Noise frequency", "Envelope frequency", "Envelope shape",
                                    "User tone"}));
    ASSERT_EQ(playlist().envelopeShapeChanges().size(), 1);
    EXPECT_FLOAT_EQ(playlist().envelopeShapeChanges().first()->time(), 6.0f);
    EXPECT_EQ(undoStack().count(), 1);

    // Shift with Ctrl opens nothing; a plain click neither.
    bool opened = false;
    whenPopup([&](QWidget* popup) {
        opened = true;
        popup->close();
    });
    QTest::mouseClick(header(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(8 * kCell + 5, 10));
    QTest::mouseClick(header(), Qt::LeftButton, {}, QPoint(8 * kCell + 5, 10));
    // Time for a late popup to show up, without which the check could pass too early.
    QTest::qWait(50);
    EXPECT_FALSE(opened);
    EXPECT_EQ(undoStack().count(), 1);
}

TEST_F(PlaylistEditsTest, RightClickOnTheRulerSetsOrClearsTheLoopOffsetAndMarksTheProjectModified)
{
    // Starts from a clean stack, so that the modified state below can only come from the loop
    // offset.
    undoStack().setClean();
    QTest::mouseClick(header(), Qt::RightButton, {}, QPoint(4 * kCell + 5, 10));
    EXPECT_FLOAT_EQ(playlist().loopOffset(), 4.0f);
    // The loop offset is not an undoable command: the stack loses its clean state without growing.
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_FALSE(undoStack().isClean());
    EXPECT_TRUE(window().windowTitle().contains(QLatin1Char('*')));

    QTest::mouseClick(header(), Qt::RightButton, {}, QPoint(6 * kCell + 5, 10));
    EXPECT_FLOAT_EQ(playlist().loopOffset(), 6.0f);
    // Another pixel of the same beat: a right click on the beat where the loop already starts
    // clears it.
    QTest::mouseClick(header(), Qt::RightButton, {}, QPoint(6 * kCell + 20, 10));
    EXPECT_FALSE(playlist().doesLoop());
}

TEST_F(PlaylistEditsTest, TheLoopBoxShowsAtTheLoopOffset)
{
    playlist().setLoopOffset(4.0f);
    playlistWidget->setLoopColor(QColor(10, 200, 30));
    refresh();
    // Grabbed repeatedly until the colour appears. The pixel lies inside the cell of beat 4, where
    // the loop box is drawn.
    ASSERT_TRUE(waitFor([&] {
        return header()->grab().toImage().pixelColor(4 * kCell + 18, 4) == QColor(10, 200, 30);
    }));
    // A negative offset means no loop, so the box has to disappear.
    playlist().setLoopOffset(-1.0f);
    refresh();
    ASSERT_TRUE(waitFor([&] {
        return header()->grab().toImage().pixelColor(4 * kCell + 18, 4) != QColor(10, 200, 30);
    }));
}

TEST_F(PlaylistEditsTest, ALeftClickOnTheRulerMovesThePlayPositionInSongModeOnly)
{
    project().setPlayMode(Project::PATTERN);
    QTest::mouseClick(header(), Qt::LeftButton, {}, QPoint(8 * kCell + 5, 10));
    EXPECT_FLOAT_EQ(app->position(), 0.0f);
    project().setPlayMode(Project::SONG);
    QTest::mouseClick(header(), Qt::LeftButton, {}, QPoint(8 * kCell + 5, 10));
    EXPECT_NEAR(app->position(), 8.0f, 0.01f);
}

TEST_F(PlaylistEditsTest, TheRulerDescribesTheBeatItsCursorStandsOnInSongModeOnly)
{
    project().setPlayMode(Project::SONG);
    struct CursorCase { float position; const char* description; };
    // Beats are counted from 1 and the fraction is dropped: 0.99 is still beat 1, 1.0 is beat 2
    // and 8.5 is beat 9. A negative position is described as beat 1.
    const CursorCase cases[] = {{0.0f, "Cursor at beat 1"}, {0.99f, "Cursor at beat 1"}, {1.0f, "Cursor at beat 2"},
                                {8.5f, "Cursor at beat 9"}, {-1.0f, "Cursor at beat 1"}};
    for (const CursorCase& cc : cases) {
        SCOPED_TRACE(cc.position);
        playlistWidget->doUpdate(cc.position, false);
        EXPECT_EQ(header()->accessibleDescription(), QString::fromUtf8(cc.description));
    }
    // In pattern mode the cursor stays at the start.
    project().setPlayMode(Project::PATTERN);
    // The same position gave beat 9 in song mode.
    playlistWidget->doUpdate(8.5f, false);
    EXPECT_EQ(header()->accessibleDescription(), QStringLiteral("Cursor at beat 1"));
}

// The timeline is handed the bar length whenever the project changes: an empty playlist's ruler is one bar.
TEST_F(PlaylistEditsTest, TheRulerFollowsTheProjectsBeatsPerBarThroughUndoAndRedo)
{
    ASSERT_TRUE(playlist().items().isEmpty());
    EXPECT_EQ(header()->length(), 4 * kCell);
    // Pushing runs the command at once, so the ruler shrinks from 4 to 3 cells before any undo.
    // The stack owns the command.
    undoStack().push(new SetProjectBeatsPerBarCommand(&window(), 4, 3));
    EXPECT_EQ(header()->length(), 3 * kCell);
    undoStack().undo();
    EXPECT_EQ(header()->length(), 4 * kCell);
    undoStack().redo();
    EXPECT_EQ(header()->length(), 3 * kCell);
}

} // namespace

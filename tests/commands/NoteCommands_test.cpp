/*
 * Runs the undoable note and track item commands through a QUndoStack, whose push() calls redo()
 * at once, then walks undo and redo and looks at the track after each step. Many checks compare
 * item pointers and not only values, because later commands on the stack keep pointers to items:
 * an undo or redo that made a new object would leave them pointing at the wrong one. The host
 * supplies the project and counts refreshes in updates. Other tests settle which edits merge into
 * one step and who frees an item that is out of the track.
 */
#include "commands/NoteCommands.h"
#include "commands/support/CountingHost.h"

#include "model/Pattern.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// The member order matters: track is reached through host, so host must be built first. Members
// are destroyed in reverse, so the stack deletes its commands while the project they refer to
// still exists.
struct NoteCommandsTest : testing::Test {
    CountingHost host;
    QUndoStack stack;
    Track& track = *host.project().getPattern(0)->getTrack(0);

    void SetUp() override { host.project().addChannel(); }
};

// Keeps the list's own order and does not sort, so a comparison checks the order of the items as
// well as their times.
QList<float> times(const QList<Track::Item*>& items)
{
    QList<float> result;
    for (const Track::Item* item : items) {
        result.append(item->time());
    }
    return result;
}

TEST_F(NoteCommandsTest, AddNoteUndoTakesOutOnlyItsItemAndRedoPutsTheSameBack)
{
    track.addItem(1.0f, Note(60, 1.0f, 100));
    // The same note already sits at 1.0, so an undo that looked for the note alone could take out
    // the wrong item.
    stack.push(new AddNoteCommand(&host, track, 2.0f, Note(60, 1.0f, 100)));
    ASSERT_EQ(track.items().size(), 2);
    Track::Item* added = track.items().last();
    EXPECT_EQ(host.updates, 1);

    stack.undo();
    ASSERT_EQ(track.items().size(), 1);
    EXPECT_EQ(track.items().first()->time(), 1.0f);
    stack.redo();
    ASSERT_EQ(track.items().size(), 2);
    EXPECT_EQ(track.items().last(), added);
    // Push, undo and redo refresh once each: 1 + 1 + 1 = 3.
    EXPECT_EQ(host.updates, 3);
}

TEST_F(NoteCommandsTest, AddingAnEqualNoteChangesNothingAndItsUndoLeavesTheFirst)
{
    Track::Item* existing = track.addItem(2.0f, Note(60, 1.0f, 100));
    // Time and note both equal the existing item, so nothing is added. The command has to remember
    // that, or its undo would take out an item it never put in.
    stack.push(new AddNoteCommand(&host, track, 2.0f, Note(60, 1.0f, 100)));
    EXPECT_EQ(track.items().size(), 1);
    stack.undo();
    ASSERT_EQ(track.items().size(), 1);
    EXPECT_EQ(track.items().first(), existing);
}

TEST_F(NoteCommandsTest, AddEditUndoTwiceRedoTwiceLeavesTheEditedNote)
{
    stack.push(new AddNoteCommand(&host, track, 0.0f, Note(60, 1.0f, 100)));
    Track::Item* item = track.items().first();
    // The edit keeps the item's pointer. Its redo reaches the right note only if the add's redo
    // has first put the very same object back.
    stack.push(new EditNoteCommand(&host, item, 3.0f, Note(62, 2.0f, 80)));
    stack.undo();
    stack.undo();
    EXPECT_TRUE(track.items().isEmpty());
    stack.redo();
    stack.redo();
    ASSERT_EQ(track.items().size(), 1);
    EXPECT_EQ(track.items().first(), item);
    EXPECT_EQ(item->time(), 3.0f);
    EXPECT_EQ(item->note(), Note(62, 2.0f, 80));
}

TEST_F(NoteCommandsTest, RemovedNoteComesBackAtItsStartAsTheSameItem)
{
    Track::Item* item = track.addItem(2.0f, Note(60, 1.0f, 100));
    stack.push(new EditNoteCommand(&host, item, 2.0f, Note(60, 1.0f, 50)));
    // The note runs from 2.0 to 3.0, so 2.5 hits it in the middle. Undo must bring it back at its
    // start, 2.0, and not at the time that was clicked.
    stack.push(new RemoveNoteCommand(&host, track, 2.5f, Note(60, 1.0f, 50)));
    EXPECT_TRUE(track.items().isEmpty());
    stack.undo();
    ASSERT_EQ(track.items().size(), 1);
    EXPECT_EQ(track.items().first(), item);
    EXPECT_EQ(item->time(), 2.0f);
    // This undoes the edit made before the removal, which writes through the old pointer and so
    // needs the original item back in place.
    stack.undo();
    EXPECT_EQ(item->note().velocity(), 100);
}

TEST_F(NoteCommandsTest, EditMergesWhenTheNewNotesDifferInOneField)
{
    // steps is how many commands remain on the stack after both pushes: 1 if they merged, 2 if
    // not.
    struct MergeCase {
        const char* name;
        Note second;
        int steps;
    };
    // What counts is the difference from the first edit's note (60, 2.0, 100), not from the
    // original (60, 1.0, 100). "key only" therefore merges although it differs from the original
    // in both key and duration.
    const MergeCase cases[] = {
        {"duration only", Note(60, 3.0f, 100), 1},
        {"key only", Note(64, 2.0f, 100), 1},
        {"velocity only", Note(60, 2.0f, 40), 1},
        {"same note", Note(60, 2.0f, 100), 1},
        {"key and velocity", Note(64, 2.0f, 40), 2},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        stack.clear();
        // The stack is cleared first because its commands point at these items. qDeleteAll frees
        // the objects but leaves their pointers in the list, hence the clear() that follows.
        qDeleteAll(track.items());
        track.items().clear();
        Track::Item* item = track.addItem(0.0f, Note(60, 1.0f, 100));
        stack.push(new EditNoteCommand(&host, item, 0.0f, Note(60, 2.0f, 100)));
        // The time moves from 0 to 1 as well, in each case. A changed time does not prevent
        // merging, as "same note" shows.
        stack.push(new EditNoteCommand(&host, item, 1.0f, c.second));
        EXPECT_EQ(stack.count(), c.steps);
        EXPECT_EQ(item->note(), c.second);
        // One or two undos are needed depending on the case. Either way the note and the time from
        // before the first edit must return, so a merged command has to keep the oldest values.
        while (stack.canUndo()) {
            stack.undo();
        }
        EXPECT_EQ(item->note(), Note(60, 1.0f, 100));
        EXPECT_EQ(item->time(), 0.0f);
    }
}

TEST_F(NoteCommandsTest, EditsOfDifferentItemsNeverMerge)
{
    Track::Item* first = track.addItem(0.0f, Note(60, 1.0f, 100));
    Track::Item* second = track.addItem(0.0f, Note(61, 1.0f, 100));
    stack.push(new EditNoteCommand(&host, first, 0.0f, Note(60, 2.0f, 100)));
    // The two new notes differ only in key, which would merge on one item, so it is the different
    // item that keeps the steps apart.
    stack.push(new EditNoteCommand(&host, second, 0.0f, Note(61, 2.0f, 100)));
    EXPECT_EQ(stack.count(), 2);
}

TEST_F(NoteCommandsTest, NoUpdateEditsLeaveTheWindowAlone)
{
    Track::Item* item = track.addItem(0.0f, Note(60, 1.0f, 100));
    // The last argument turns the refresh off for the undo as well as for the push, while the note
    // itself still changes.
    stack.push(new EditNoteCommand(&host, item, 0.0f, Note(60, 1.0f, 20), true));
    stack.undo();
    EXPECT_EQ(host.updates, 0);
    EXPECT_EQ(item->note().velocity(), 100);
}

TEST_F(NoteCommandsTest, RelativePasteMovesTheEarliestToTheTimeAndRedoMovesNothingMore)
{
    // The earliest item is at 4.0 and the paste time is 10.0, so everything moves by 6: 4, 6, 5
    // become 10, 12, 11 and the pitch change goes from 4.5 to 10.5. The items are out of order on
    // purpose, to show that the earliest need not come first.
    const QList<Track::Item*> items {new Track::Item(4.0f, Note(60, 1.0f, 100)),
                                     new Track::Item(6.0f, Note(61, 1.0f, 100)),
                                     new Track::Item(5.0f, Note(62, 1.0f, 100))};
    auto* pitch = new Track::PitchChange(4.5f, 0.5f);
    stack.push(new AddTrackItemsCommand(&host, track, 10.0f, items, {pitch}, true));
    EXPECT_EQ(times(track.items()), (QList<float> {10.0f, 12.0f, 11.0f}));
    EXPECT_EQ(pitch->time(), 10.5f);
    stack.undo();
    EXPECT_TRUE(track.items().isEmpty());
    EXPECT_TRUE(track.pitchChanges().isEmpty());
    stack.redo();
    EXPECT_EQ(track.items(), items);
    // The shift belongs to the first run only. Adding 6 again on redo would put the first item at
    // 16.
    EXPECT_EQ(times(track.items()), (QList<float> {10.0f, 12.0f, 11.0f}));
    EXPECT_EQ(pitch->time(), 10.5f);
}

TEST_F(NoteCommandsTest, EmptyRelativePasteDoesNothing)
{
    // Its pitch changes stay with the command and go with it (AddressSanitizer).
    stack.push(new AddTrackItemsCommand(&host, track, 10.0f, {}, {new Track::PitchChange(1.0f, 0.5f)}, true));
    // Without items there is no earliest time to measure the shift from, so the pitch change stays
    // out of the track too.
    stack.undo();
    stack.redo();
    EXPECT_TRUE(track.items().isEmpty());
    EXPECT_TRUE(track.pitchChanges().isEmpty());
    stack.clear();
}

TEST_F(NoteCommandsTest, PasteNeverMergesWithAnEdit)
{
    Track::Item* item = track.addItem(0.0f, Note(60, 1.0f, 100));
    stack.push(new EditNoteCommand(&host, item, 0.0f, Note(60, 2.0f, 100)));
    // The edits around the paste differ only in duration and would merge if they were neighbours.
    // QUndoStack offers a new command only to the one just before it, so the paste keeps them
    // apart.
    stack.push(new AddTrackItemsCommand(&host, track, 4.0f, {new Track::Item(0.0f, Note(60, 1.0f, 100))}, true));
    stack.push(new EditNoteCommand(&host, item, 0.0f, Note(60, 3.0f, 100)));
    EXPECT_EQ(stack.count(), 3);
}

TEST_F(NoteCommandsTest, RemoveItemsPutsTheSameObjectsBack)
{
    Track::Item* a = track.addItem(0.0f, Note(60, 1.0f, 100));
    Track::Item* b = track.addItem(1.0f, Note(62, 1.0f, 100));
    Track::PitchChange* pitch = track.addPitchChange(0.5f, 0.25f);
    stack.push(new RemoveTrackItemsCommand(&host, track, {a, b}, {pitch}));
    EXPECT_TRUE(track.items().isEmpty());
    EXPECT_TRUE(track.pitchChanges().isEmpty());
    stack.undo();
    EXPECT_EQ(track.items(), (QList<Track::Item*> {a, b}));
    EXPECT_EQ(track.pitchChanges(), QList<Track::PitchChange*> {pitch});
    stack.redo();
    EXPECT_TRUE(track.items().isEmpty());
}

TEST_F(NoteCommandsTest, ReplaceRestoresTheOldObjectsAndRedoHandsBackTheNewOnes)
{
    Track::Item* old = track.addItem(0.0f, Note(60, 1.0f, 100));
    Track::PitchChange* pitch = track.addPitchChange(0.5f, 0.25f);
    const QList<Track::Item*> fresh {new Track::Item(1.0f, Note(70, 1.0f, 90))};
    stack.push(new ReplaceTrackItemsCommand(&host, track, fresh));
    EXPECT_EQ(track.items(), fresh);
    // Only the items are replaced; the pitch change stays where it was.
    EXPECT_EQ(track.pitchChanges(), QList<Track::PitchChange*> {pitch});
    stack.undo();
    EXPECT_EQ(track.items(), QList<Track::Item*> {old});
    stack.redo();
    EXPECT_EQ(track.items(), fresh);
    // Destroyed while done: the old item goes with the command, the new ones stay in the track.
    stack.clear();
    EXPECT_EQ(track.items(), fresh);
}

TEST_F(NoteCommandsTest, CommandsDestroyedWhileHoldingItemsFreeThem)
{
    // Run under AddressSanitizer: each of these holds an item out of the track when the stack is cleared.
    stack.push(new AddNoteCommand(&host, track, 0.0f, Note(60, 1.0f, 100)));
    stack.undo();
    track.addItem(1.0f, Note(61, 1.0f, 100));
    // A push deletes the undone commands above the current position, so the undone add is
    // destroyed here and must free its item now. The time 1.5 falls inside the note from 1.0 to
    // 2.0.
    stack.push(new RemoveNoteCommand(&host, track, 1.5f, Note(61, 1.0f, 100)));
    stack.push(new AddTrackItemsCommand(&host, track, 0.0f, {new Track::Item(0.0f, Note(60, 1.0f, 100))}, false));
    // The paste now holds its item because it is undone, the removal holds its own because it is
    // done.
    stack.undo();
    stack.clear();
    EXPECT_TRUE(track.items().isEmpty());
    // This command is never pushed, so its redo never runs and the new item never enters the
    // track. Deleting it must free the item all the same.
    delete new ReplaceTrackItemsCommand(&host, track, {new Track::Item(0.0f, Note(60, 1.0f, 100))});
}

} // namespace

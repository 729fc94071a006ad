/*
 * Covers the playlist's undoable commands: moving, placing, pasting and removing items, and
 * adding, editing and removing the changes of LFO, noise, envelope and user tone. Each test pushes
 * commands on a QUndoStack and checks the playlist after undo and redo. Pointers are compared
 * because an edit keeps the object it works on, so a removal or an undone add must hold that
 * object and hand the same one back. Moves made within one selection merge into a single step that
 * remembers where each item started.
 */
#include "commands/ChannelSettingsCommands.h"
#include "commands/PlaylistChangeCommands.h"
#include "commands/PlaylistItemCommands.h"
#include "commands/support/CountingHost.h"

#include "model/Pattern.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Each member builds on the ones before it: playlist comes from project, and project from host.
// The stack is destroyed before host, so the commands go while the playlist still exists.
struct PlaylistCommandsTest : testing::Test {
    CountingHost host;
    QUndoStack stack;
    Project& project = host.project();
    Playlist& playlist = project.playlist();

    // Two patterns of one bar (four beats) each.
    void SetUp() override
    {
        project.addChannel();
        for (int p = 0; p < 2; ++p) {
            project.getPattern(p)->getTrack(0)->addItem(0.0f, Note(60, 4.0f, 100));
        }
    }
    // Returns the item just placed, which relies on addItem putting new items at the end of the
    // list.
    Playlist::Item* place(float time, int pattern)
    {
        playlist.addItem(time, pattern);
        return playlist.items().last();
    }
};

TEST_F(PlaylistCommandsTest, DraggingASelectionIsOneStepThatPutsEveryItemBack)
{
    const QList<Playlist::Item*> selection {place(0.0f, 0), place(8.0f, 1), place(16.0f, 0)};
    // Five moves of three items push 15 commands. Neighbouring commands move different items, yet
    // all merge because they carry the same selection.
    for (int move = 1; move <= 5; ++move) {
        for (int i = 0; i < 3; ++i) {
            stack.push(new EditPlaylistCommand(&host, selection[i], float(8 * i + move), selection));
        }
    }
    EXPECT_EQ(stack.count(), 1);
    // Item i starts at 8 * i and ends at 8 * i + 5, so the last one is at 16 + 5 = 21.
    EXPECT_EQ(selection[2]->time(), 21.0f);
    stack.undo();
    // The merged command must keep each item's time from before its first move. Keeping only the
    // latest step would bring the items back to 4, 12 and 20.
    EXPECT_EQ(selection[0]->time(), 0.0f);
    EXPECT_EQ(selection[1]->time(), 8.0f);
    EXPECT_EQ(selection[2]->time(), 16.0f);
    stack.redo();
    EXPECT_EQ(selection[1]->time(), 13.0f);
}

TEST_F(PlaylistCommandsTest, AStepOfTheWholeSelectionIsOneCommandWithOneRefresh)
{
    const QList<Playlist::Item*> selection {place(0.0f, 0), place(8.0f, 1), place(16.0f, 0)};
    Playlist::Item* outside = place(32.0f, 1);
    for (int step = 1; step <= 3; ++step) {
        // One command takes a target time for each item, so a step of three items refreshes once.
        // Three steps make 3 updates, where a command per item would make 9.
        stack.push(new EditPlaylistCommand(
            &host, {{selection[0], float(step)}, {selection[1], float(8 + step)}, {selection[2], float(16 + step)}},
            selection));
    }
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(host.updates, 3);
    EXPECT_EQ(selection[2]->time(), 19.0f);

    // A step that also moves an item outside the selection is a step of its own.
    stack.push(new EditPlaylistCommand(&host, {{selection[0], 4.0f}, {outside, 40.0f}}, selection));
    EXPECT_EQ(stack.count(), 2);
    stack.undo();
    EXPECT_EQ(outside->time(), 32.0f);
    // Undo returns to 3.0, where the previous step left the item, and not to 0.0, which belongs to
    // the merged step below.
    EXPECT_EQ(selection[0]->time(), 3.0f);

    // Counting afresh shows that undoing the merged step refreshes once, although it stands for
    // three pushes and moves three items.
    host.updates = 0;
    stack.undo();
    EXPECT_EQ(host.updates, 1);
    EXPECT_EQ(selection[0]->time(), 0.0f);
    EXPECT_EQ(selection[1]->time(), 8.0f);
    EXPECT_EQ(selection[2]->time(), 16.0f);
    stack.redo();
    EXPECT_EQ(selection[1]->time(), 11.0f);
}

TEST_F(PlaylistCommandsTest, ASecondDragOfTheSelectionMergesAndAnOutsideItemStartsANewStep)
{
    const QList<Playlist::Item*> selection {place(0.0f, 0), place(8.0f, 1)};
    Playlist::Item* outside = place(32.0f, 0);
    stack.push(new EditPlaylistCommand(&host, selection[0], 2.0f, selection));
    // This moves an item the first command did not touch. It still merges, since both items belong
    // to the selection the two commands share.
    stack.push(new EditPlaylistCommand(&host, selection[1], 12.0f, selection));
    EXPECT_EQ(stack.count(), 1);
    stack.push(new EditPlaylistCommand(&host, outside, 40.0f, {outside}));
    EXPECT_EQ(stack.count(), 2);
}

TEST_F(PlaylistCommandsTest, PlaceDragUndoTwiceRedoTwiceLeavesTheDraggedItem)
{
    stack.push(new AddPlaylistItemCommand(&host, playlist, 4.0f, 1));
    Playlist::Item* item = playlist.items().last();
    // The drag keeps the item's pointer, so redoing the placement must put this object back before
    // the drag can be redone on it.
    stack.push(new EditPlaylistCommand(&host, item, 12.0f, {item}));
    stack.undo();
    stack.undo();
    EXPECT_TRUE(playlist.items().isEmpty());
    stack.redo();
    stack.redo();
    EXPECT_EQ(playlist.items(), QList<Playlist::Item*> {item});
    EXPECT_EQ(item->time(), 12.0f);
}

TEST_F(PlaylistCommandsTest, UndoOfAPlacementTakesOutOnlyItsOwnItem)
{
    // A pattern lasts four beats, so this item spans 2 to 6 and both placements start on it with
    // the same pattern. An undo that searched by time and pattern could take this item out in
    // place of its own.
    Playlist::Item* covering = place(2.0f, 1);
    stack.push(new AddPlaylistItemCommand(&host, playlist, 4.0f, 1));
    stack.push(new AddPlaylistItemCommand(&host, playlist, 2.0f, 1));
    stack.undo();
    stack.undo();
    EXPECT_EQ(playlist.items(), QList<Playlist::Item*> {covering});
}

TEST_F(PlaylistCommandsTest, RemoveByClickBringsBackTheSameItemAtItsStart)
{
    Playlist::Item* item = place(4.0f, 0);
    // The time stays at 4.0; the edit is here because it holds the item's pointer, so the undo and
    // redo further down work only if the removal brings back the same object.
    stack.push(new EditPlaylistCommand(&host, item, 4.0f, {item}));
    // The item spans 4 to 8, so a click at 6 hits it. Its start must still be 4 after the undo.
    stack.push(new RemovePlaylistItemCommand(&host, playlist, 6.0f, 0));
    EXPECT_TRUE(playlist.items().isEmpty());
    stack.undo();
    EXPECT_EQ(playlist.items(), QList<Playlist::Item*> {item});
    EXPECT_EQ(item->time(), 4.0f);
    stack.undo();
    stack.redo();
    stack.redo();
    EXPECT_TRUE(playlist.items().isEmpty());
}

TEST_F(PlaylistCommandsTest, PasteMovesTheGroupToThePasteTimeOnce)
{
    // The earliest item is at 12 and the paste time is 4, so both move back by 8: 16 becomes 8 and
    // 12 becomes 4. The later item comes first, so the shift cannot be taken from the start of the
    // list.
    const QList<Playlist::Item*> items {new Playlist::Item(&project, 16.0f, 0), new Playlist::Item(&project, 12.0f, 1)};
    stack.push(new AddPlaylistItemsCommand(&host, playlist, 4.0f, items));
    EXPECT_EQ(items[0]->time(), 8.0f);
    EXPECT_EQ(items[1]->time(), 4.0f);
    stack.undo();
    EXPECT_TRUE(playlist.items().isEmpty());
    stack.redo();
    EXPECT_EQ(playlist.items(), items);
    // Still 8.0 after the redo; shifting by 8 a second time would give 0.
    EXPECT_EQ(items[0]->time(), 8.0f);
}

TEST_F(PlaylistCommandsTest, DeletedSelectionComesBackAsTheSameItemsAtTheEnd)
{
    Playlist::Item* a = place(0.0f, 0);
    Playlist::Item* b = place(4.0f, 1);
    Playlist::Item* c = place(8.0f, 0);
    stack.push(new RemovePlaylistItemsCommand(&host, playlist, {a, c}));
    EXPECT_EQ(playlist.items(), QList<Playlist::Item*> {b});
    stack.undo();
    // The restored items are appended behind b, in the order they were given, so the list's order
    // is not the one before the deletion.
    EXPECT_EQ(playlist.items(), (QList<Playlist::Item*> {b, a, c}));
}

TEST_F(PlaylistCommandsTest, ItemCommandsHoldingItemsFreeThemWhenDestroyed)
{
    // Run under AddressSanitizer.
    place(0.0f, 0);
    stack.push(new RemovePlaylistItemCommand(&host, playlist, 1.0f, 0));
    // The item is placed while the argument is being built, so it is in the playlist by the time
    // push() runs the removal.
    stack.push(new RemovePlaylistItemsCommand(&host, playlist, {place(8.0f, 1)}));
    stack.push(new AddPlaylistItemCommand(&host, playlist, 20.0f, 0));
    stack.push(new AddPlaylistItemsCommand(&host, playlist, 30.0f, {new Playlist::Item(&project, 0.0f, 1)}));
    // Both additions are undone and both removals stay done, so each of the four commands holds
    // its item when the stack is cleared.
    stack.undo();
    stack.undo();
    stack.clear();
    EXPECT_TRUE(playlist.items().isEmpty());
}

TEST_F(PlaylistCommandsTest, LfoChangeAddUndoRedoIsTheSameChange)
{
    stack.push(new AddPlaylistLFOChangeCommand(&host, playlist, 8.0f, 0));
    ASSERT_EQ(playlist.lfoChanges().size(), 1);
    Playlist::LFOChange* change = playlist.lfoChanges().first();
    stack.undo();
    EXPECT_TRUE(playlist.lfoChanges().isEmpty());
    stack.redo();
    EXPECT_EQ(playlist.lfoChanges(), QList<Playlist::LFOChange*> {change});
    EXPECT_EQ(change->time(), 8.0f);
    EXPECT_EQ(change->mode(), 0);
}

TEST_F(PlaylistCommandsTest, FrequencyAddEditUndoTwiceRedoTwiceKeepsTheEdit)
{
    stack.push(new AddPlaylistNoiseFrequencyChangeCommand(&host, playlist, 4.0f, 0));
    Playlist::NoiseFrequencyChange* change = playlist.noiseFrequencyChanges().first();
    // Changes the frequency from 0 to 12 through the change's pointer. After two undos, the add
    // must return the same object for this edit to be redone on it.
    stack.push(new EditPlaylistNoiseFrequencyChangeCommand(&host, change, 12));
    stack.undo();
    stack.undo();
    stack.redo();
    stack.redo();
    EXPECT_EQ(playlist.noiseFrequencyChanges(), QList<Playlist::NoiseFrequencyChange*> {change});
    EXPECT_EQ(change->frequency(), 12);

    // This change is added straight to the playlist and not by a command, so a single undo tests
    // only the edit: 9 goes back to 3.
    Playlist::EnvelopeFrequencyChange* envelope = playlist.addEnvelopeFrequencyChange(2.0f, 3);
    stack.push(new EditPlaylistEnvelopeFrequencyChangeCommand(&host, envelope, 9));
    stack.undo();
    EXPECT_EQ(envelope->frequency(), 3);
    Playlist::LFOChange* lfo = playlist.addLFOChange(2.0f, 1);
    stack.push(new EditPlaylistLFOChangeCommand(&host, lfo, 7));
    stack.undo();
    EXPECT_EQ(lfo->mode(), 1);
}

TEST_F(PlaylistCommandsTest, RemovedChangesComeBackWithTheirEditedValues)
{
    Playlist::NoiseFrequencyChange* noise = playlist.addNoiseFrequencyChange(4.0f, 5);
    stack.push(new RemovePlaylistNoiseFrequencyChangeCommand(&host, playlist, noise));
    EXPECT_TRUE(playlist.noiseFrequencyChanges().isEmpty());
    stack.undo();
    EXPECT_EQ(playlist.noiseFrequencyChanges(), QList<Playlist::NoiseFrequencyChange*> {noise});
    EXPECT_EQ(noise->frequency(), 5);
    // A second round shows that the removal takes the change back into its keeping on redo and can
    // still return it.
    stack.redo();
    EXPECT_TRUE(playlist.noiseFrequencyChanges().isEmpty());
    stack.undo();
    EXPECT_EQ(playlist.noiseFrequencyChanges(), QList<Playlist::NoiseFrequencyChange*> {noise});

    stack.push(new AddPlaylistUserToneChangeCommand(&host, playlist, 8.0f));
    Playlist::UserToneChange* tone = playlist.userToneChanges().first();
    // A copy, so setFb does not touch the tone in the playlist; the value arrives there only when
    // the command runs.
    OPLSettings edited = tone->userTone();
    edited.setFb(5);
    stack.push(new EditOPLSettingsCommand(&host, tone->userTone(), edited));
    stack.push(new RemovePlaylistUserToneChangeCommand(&host, playlist, tone));
    // Only the removal is undone. The edit below it stays done, so the tone must return with fb at
    // 5 and not as it was first added.
    stack.undo();
    EXPECT_EQ(playlist.userToneChanges(), QList<Playlist::UserToneChange*> {tone});
    EXPECT_EQ(tone->userTone().fb(), 5);
}

TEST_F(PlaylistCommandsTest, OneChangePerTimeAndKind)
{
    Playlist::EnvelopeShapeChange* shape = playlist.addEnvelopeShapeChange(4.0f, SSGEnvelopeSettings());
    // A shape change already stands at 4.0, so nothing is added, and the undo must not take out
    // the one that was there.
    stack.push(new AddPlaylistEnvelopeShapeChangeCommand(&host, playlist, 4.0f));
    EXPECT_EQ(playlist.envelopeShapeChanges(), QList<Playlist::EnvelopeShapeChange*> {shape});
    stack.undo();
    EXPECT_EQ(playlist.envelopeShapeChanges(), QList<Playlist::EnvelopeShapeChange*> {shape});
    stack.redo();
    // The limit holds for each kind by itself: an envelope frequency change and a user tone change
    // still fit at 4.0 beside the shape change.
    stack.push(new AddPlaylistEnvelopeFrequencyChangeCommand(&host, playlist, 4.0f, 0));
    stack.push(new AddPlaylistUserToneChangeCommand(&host, playlist, 4.0f));
    EXPECT_EQ(playlist.envelopeShapeChanges().size(), 1);
    EXPECT_EQ(playlist.envelopeFrequencyChanges().size(), 1);
    EXPECT_EQ(playlist.userToneChanges().size(), 1);
}

TEST_F(PlaylistCommandsTest, ChangeCommandsHoldingChangesFreeThemWhenDestroyed)
{
    // Run under AddressSanitizer.
    stack.push(new RemovePlaylistLFOChangeCommand(&host, playlist, playlist.addLFOChange(1.0f, 1)));
    stack.push(new RemovePlaylistEnvelopeShapeChangeCommand(&host, playlist,
                                                            playlist.addEnvelopeShapeChange(1.0f, SSGEnvelopeSettings())));
    stack.push(new AddPlaylistUserToneChangeCommand(&host, playlist, 2.0f));
    stack.push(new AddPlaylistEnvelopeFrequencyChangeCommand(&host, playlist, 2.0f, 1));
    // Takes back the two additions and leaves the two removals done, so each command owns one
    // change that is out of the playlist.
    stack.undo();
    stack.undo();
    stack.clear();
    EXPECT_TRUE(playlist.userToneChanges().isEmpty());
    EXPECT_TRUE(playlist.lfoChanges().isEmpty());
}

} // namespace

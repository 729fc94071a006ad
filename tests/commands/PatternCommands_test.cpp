/*
 * Checks the commands that move, delete, rename, insert and duplicate patterns, by pushing them on
 * a QUndoStack and comparing the project after each undo and redo. Playlist items and the front
 * pattern refer to patterns by index, so a command that shifts the pattern list must renumber both
 * or they end up on another pattern. The tests catch this by looking up names and pointers through
 * the current indices. Patterns taken out must come back as the same objects, since other commands
 * on the stack may refer to them.
 */
#include "commands/PatternCommands.h"
#include "commands/support/CountingHost.h"

#include "model/ChannelSettings.h"
#include "model/Pattern.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// host comes before project, which refers into it, and outlives the stack's commands. patterns
// keeps the original pointers in their original order, so comparing it with the project's list
// shows that an undo restored both objects and order.
struct PatternCommandsTest : testing::Test {
    CountingHost host;
    QUndoStack stack;
    Project& project = host.project();
    QList<Pattern*> patterns;

    // Patterns "A", "B", "C" with one note each, placed at beats 0 and 16 (A), 32 (B), 48 (C).
    void SetUp() override
    {
        project.addChannel();
        for (const char* name : {"A", "B", "C"}) {
            // Asking for the index one past the end makes the pattern, so the size of the list so
            // far gives 0, 1 and 2 in turn.
            Pattern* pattern = project.getPattern(int(patterns.size()));
            pattern->setName(name);
            pattern->getTrack(0)->addItem(0.0f, Note(60, 4.0f, 100));
            patterns.append(pattern);
        }
        project.playlist().addItem(0.0f, 0);
        project.playlist().addItem(16.0f, 0);
        project.playlist().addItem(32.0f, 1);
        project.playlist().addItem(48.0f, 2);
    }
    // The name of the pattern each playlist item plays, in the playlist's order.
    QStringList played() const
    {
        QStringList names;
        for (const Playlist::Item* item : project.playlist().items()) {
            // The index is resolved against the current pattern list, so an item that was not
            // renumbered after a move shows up under the wrong name.
            names.append(project.patterns().at(item->pattern())->name());
        }
        // Sorting makes the result independent of where the items stand in the playlist. The
        // fixture starts as A, A, B, C.
        names.sort();
        return names;
    }
};

TEST_F(PatternCommandsTest, MoveUpAndUndoKeepEveryItemOnItsPatternAndTheFrontPattern)
{
    project.setFrontPattern(2);
    const QStringList before = played();
    // C goes from index 2 to 1 and B from 1 to 2, so their playlist items must swap numbers for
    // each to keep playing its pattern.
    stack.push(new MovePatternUpCommand(&host, 2));
    EXPECT_EQ(project.patterns(), (QList<Pattern*> {patterns[0], patterns[2], patterns[1]}));
    EXPECT_EQ(played(), before);
    // The front index is now 1, so the check goes by the pattern it leads to and not by the
    // number.
    EXPECT_EQ(project.patterns().at(project.frontPattern()), patterns[2]);
    stack.undo();
    EXPECT_EQ(project.patterns(), patterns);
    EXPECT_EQ(played(), before);
    EXPECT_EQ(project.frontPattern(), 2);
}

TEST_F(PatternCommandsTest, MovesAtTheEndsChangeNothingEitherWay)
{
    // The first pattern has nothing above it and the last nothing below. The undos must do nothing
    // as well; one that swapped regardless would disturb the order.
    stack.push(new MovePatternUpCommand(&host, 0));
    stack.push(new MovePatternDownCommand(&host, 2));
    stack.undo();
    stack.undo();
    EXPECT_EQ(project.patterns(), patterns);
    stack.push(new MovePatternDownCommand(&host, 0));
    EXPECT_EQ(project.patterns(), (QList<Pattern*> {patterns[1], patterns[0], patterns[2]}));
    stack.undo();
    EXPECT_EQ(project.patterns(), patterns);
}

TEST_F(PatternCommandsTest, DeleteUndoPutsBackTheSamePatternWithItsItems)
{
    QList<Playlist::Item*> itemsOfB;
    for (Playlist::Item* item : project.playlist().items()) {
        if (item->pattern() == 1) {
            itemsOfB.append(item);
        }
    }
    const QStringList before = played();
    stack.push(new DeletePatternCommand(&host, 1));
    EXPECT_EQ(project.patterns(), (QList<Pattern*> {patterns[0], patterns[2]}));
    // C has moved from index 2 to 1, and its item with it. An item still numbered 2 would point
    // past the end of the list.
    EXPECT_EQ(played(), (QStringList {"A", "A", "C"}));
    stack.undo();
    EXPECT_EQ(project.patterns(), patterns);
    EXPECT_EQ(played(), before);
    for (Playlist::Item* item : itemsOfB) {
        EXPECT_TRUE(project.playlist().items().contains(item));
    }
    stack.redo();
    EXPECT_EQ(project.patterns().size(), 2);
}

TEST_F(PatternCommandsTest, UndoingTheDeletionOfTheFrontPatternPutsItInFrontAgain)
{
    // The front pattern lies before, at and after the deleted index 1 in turn. Deleting shifts or
    // replaces the index in the last two cases, so undo has to restore it.
    for (int front : {0, 1, 2}) {
        SCOPED_TRACE(front);
        project.setFrontPattern(front);
        stack.push(new DeletePatternCommand(&host, 1));
        stack.undo();
        EXPECT_EQ(project.frontPattern(), front);
    }
}

TEST_F(PatternCommandsTest, RenameBeforeADeletionUndoesOnTheRestoredPattern)
{
    // The rename refers to the pattern object itself. The deletion has to keep that object alive
    // and put it back before the rename is undone.
    stack.push(new SetPatternNameCommand(&host, *patterns[1], "Verse"));
    stack.push(new DeletePatternCommand(&host, 1));
    stack.undo();
    stack.undo();
    EXPECT_EQ(project.patterns().at(1), patterns[1]);
    EXPECT_EQ(patterns[1]->name(), "B");
}

TEST_F(PatternCommandsTest, DeletingTheOnlyPatternChangesNothing)
{
    CountingHost single;
    single.project().getPattern(0);
    Pattern* only = single.project().patterns().first();
    // The last remaining pattern is not deleted, so undo must not insert anything and redo must
    // leave it in place too.
    stack.push(new DeletePatternCommand(&single, 0));
    stack.undo();
    stack.redo();
    EXPECT_EQ(single.project().patterns(), QList<Pattern*> {only});
}

TEST_F(PatternCommandsTest, DuplicateInsertsAnIndependentCopyAfterItsPattern)
{
    // A settings change gives the copy something nested: both the change and the settings it holds
    // must be new objects, or editing one pattern would alter the other.
    patterns[0]->getTrack(0)->addSettingsChange(1.0f, project.getChannel(0).settings()->copy());
    stack.push(new DuplicatePatternCommand(&host, 0));
    ASSERT_EQ(project.patterns().size(), 4);
    Pattern* copy = project.patterns().at(1);
    EXPECT_EQ(copy->name(), "A");
    EXPECT_EQ(project.patterns().at(2), patterns[1]);
    // The copy takes index 1, so the items of B and C are renumbered from 1 and 2 to 2 and 3. The
    // copy itself is not placed in the playlist.
    EXPECT_EQ(played(), (QStringList {"A", "A", "B", "C"}));
    EXPECT_NE(copy->getTrack(0)->settingsChanges().first(), patterns[0]->getTrack(0)->settingsChanges().first());
    EXPECT_NE(copy->getTrack(0)->settingsChanges().first()->settings(),
              patterns[0]->getTrack(0)->settingsChanges().first()->settings());
    stack.undo();
    EXPECT_EQ(project.patterns(), patterns);
    stack.redo();
    EXPECT_EQ(project.patterns().at(1), copy);
}

TEST_F(PatternCommandsTest, InsertAndDuplicateAtTheLastIndexInsert)
{
    // Inserting uses the given index itself, so the new pattern lands before C, which moves to 3.
    // Duplicating below uses the index after, so a copy of 3 lands at 4, the end of the list.
    stack.push(new InsertPatternCommand(&host, 2));
    ASSERT_EQ(project.patterns().size(), 4);
    Pattern* inserted = project.patterns().at(2);
    EXPECT_EQ(project.patterns().at(3), patterns[2]);
    EXPECT_TRUE(inserted->tracks().isEmpty());
    stack.undo();
    EXPECT_EQ(project.patterns(), patterns);
    stack.redo();
    EXPECT_EQ(project.patterns().at(2), inserted);

    stack.push(new DuplicatePatternCommand(&host, 3));
    ASSERT_EQ(project.patterns().size(), 5);
    EXPECT_EQ(project.patterns().at(4)->name(), "C");
    stack.undo();
    EXPECT_EQ(project.patterns().size(), 4);
}

TEST_F(PatternCommandsTest, CommandsHoldingPatternsFreeThemWhenDestroyed)
{
    // Run under AddressSanitizer.
    stack.push(new DeletePatternCommand(&host, 0));
    stack.push(new InsertPatternCommand(&host, 1));
    stack.push(new DuplicatePatternCommand(&host, 0));
    // Deleting A leaves B and C, and the two undos take the copy and the inserted pattern out
    // again. Each of the three commands now holds one pattern.
    stack.undo();
    stack.undo();
    stack.clear();
    EXPECT_EQ(project.patterns().size(), 2);
}

} // namespace

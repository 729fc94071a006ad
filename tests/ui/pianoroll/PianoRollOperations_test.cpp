/*
 * Checks the arithmetic behind the piano roll without opening a window, mostly as tables of inputs
 * and expected results. A note drag runs through three functions: the first change decides the
 * kind of drag, bounds are worked out for the whole group, and each note's wish is then clamped
 * against those shared bounds. The drag command is tested separately on a real track and undo
 * stack, with a host that counts refreshes. Other tables cover quantizing, velocities, the mapping
 * of pixels to velocities, pitches and keys, and dropped files. Each test builds its own data, so
 * their order doesn't matter.
 */
#include "ui/pianoroll/NoteDragCommand.h"
#include "ui/pianoroll/PianoRollOperations.h"

#include "../../commands/support/CountingHost.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUndoStack>
#include <QUrl>

#include <cmath>
#include <limits>
#include <memory>

using namespace PianoRoll;

namespace {

// Deletes its items when the scope ends, also when a failed ASSERT leaves the test early. The
// quantizer returns newly allocated items that belong to the caller.
struct Owned {
    QList<Track::Item*> items;
    ~Owned() { qDeleteAll(items); }
};

} // namespace

TEST(Quantize, StartsGoToTheNearestGridLineHalvesAway)
{
    struct Case { int denominator; float time; float expected; };
    // A step is 4 / denominator beats: 0.25 for 16, 1 for 4 and 0.03125 for 128. So 1.125 is 4.5
    // steps and goes up to 5, while 0.02 is 0.64 of a step and goes up to 1.
    const Case cases[] = {
        {16, 1.1f, 1.0f},   {16, 1.125f, 1.25f}, {16, 0.124f, 0.0f}, {16, 0.0f, 0.0f},
        {4, 1.49f, 1.0f},   {4, 1.5f, 2.0f},     {128, 0.01f, 0.0f}, {128, 0.02f, 0.03125f},
        {16, -0.125f, 0.0f}, // never before the pattern's start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.denominator << " " << c.time);
        EXPECT_FLOAT_EQ(quantizeTime(c.time, gridStep(c.denominator)), c.expected);
    }
}

TEST(Quantize, DurationsNeverBecomeShorterThanOneGridStep)
{
    struct Case { int denominator; float duration; float expected; };
    // 0.375 is 1.5 steps of 0.25 and becomes 2 steps, 0.5. Results that round to zero are raised
    // to one step, and an infinite duration also falls back to one step.
    const Case cases[] = {
        {4, 0.4f, 1.0f}, {4, 0.5f, 1.0f}, {4, 1.6f, 2.0f}, {16, 0.01f, 0.25f},
        {16, 0.0f, 0.25f}, {16, 0.3f, 0.25f}, {16, 0.375f, 0.5f},
        {16, std::numeric_limits<float>::infinity(), 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.denominator << " " << c.duration);
        EXPECT_FLOAT_EQ(quantizeDuration(c.duration, gridStep(c.denominator)), c.expected);
    }
}

TEST(Quantize, NewItemsKeepKeyAndVelocityAndOnlyKeyOnKeepsTheDuration)
{
    Owned targets;
    targets.items = {new Track::Item(1.1f, Note(60, 0.1f, 70)), new Track::Item(2.9f, Note(64, 1.4f, 30))};
    Owned keyOn;
    // The last argument says whether durations are quantized too; starts are quantized either way.
    keyOn.items = quantizedItems(targets.items, gridStep(4), false);
    Owned both;
    both.items = quantizedItems(targets.items, gridStep(4), true);
    ASSERT_EQ(keyOn.items.size(), 2);
    ASSERT_EQ(both.items.size(), 2);
    EXPECT_EQ(*keyOn.items[0], Track::Item(1.0f, Note(60, 0.1f, 70)));
    EXPECT_EQ(*keyOn.items[1], Track::Item(3.0f, Note(64, 1.4f, 30)));
    EXPECT_EQ(*both.items[0], Track::Item(1.0f, Note(60, 1.0f, 70)));
    // With a step of one beat, 2.9 goes to 3.0 and the duration 1.4 to 1.0. The first note's 0.1
    // would become zero and is raised to 1.0.
    EXPECT_EQ(*both.items[1], Track::Item(3.0f, Note(64, 1.0f, 30)));
    // The targets themselves are untouched: the command swaps them for the new ones.
    EXPECT_FLOAT_EQ(targets.items[0]->time(), 1.1f);
}

TEST(Velocity, OperationsAreClampedToZeroToHundred)
{
    struct Case { VelocityOperation operation; int velocity; int value; double factor; int expected; };
    // Scaling cuts the fraction, so 75 * 0.5 = 37.5 gives 37. A factor that is not a number leaves
    // the velocity alone. The scale rows pass 0 as the value, which shows that scaling uses just
    // the factor.
    const Case cases[] = {
        {VelocityOperation::Set, 80, 42, 1.0, 42},   {VelocityOperation::Set, 80, 130, 1.0, 100},
        {VelocityOperation::Set, 80, -5, 1.0, 0},    {VelocityOperation::Scale, 75, 0, 0.5, 37},
        {VelocityOperation::Scale, 80, 0, 2.0, 100}, {VelocityOperation::Scale, 80, 0, 0.0, 0},
        {VelocityOperation::Scale, 80, 0, std::nan(""), 80},
        {VelocityOperation::Add, 90, 30, 1.0, 100},  {VelocityOperation::Add, 10, 30, 1.0, 40},
        {VelocityOperation::Add, 10, -30, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.operation) << " " << c.velocity);
        EXPECT_EQ(applyVelocity(c.operation, c.velocity, c.value, c.factor), c.expected);
    }
}

TEST(Drag, TheKindComesFromWhatTheFirstChangeAltered)
{
    // A changed start with the same duration is a move, a changed duration with the same start is
    // a drag of the end. When both change, as in 2.5 and 0.5, the end stays at 3.0 and it is the
    // start that is dragged.
    const NoteSpan note{2.0f, 60, 1.0f};
    EXPECT_EQ(classifyChange(note, 3.0f, 60, 1.0f), DragKind::Move);
    EXPECT_EQ(classifyChange(note, 2.0f, 62, 1.0f), DragKind::Move);
    EXPECT_EQ(classifyChange(note, 2.5f, 60, 0.5f), DragKind::ResizeStart);
    EXPECT_EQ(classifyChange(note, 2.0f, 60, 1.5f), DragKind::ResizeEnd);
    EXPECT_EQ(classifyChange(note, 2.0f, 60, 1.0f), DragKind::None);
}

TEST(Drag, AGroupMovesAsOneAndStopsAtTheRollsEdges)
{
    // Two notes: the earlier at 0.5 beat, keys 100 and 5.
    const QList<NoteSpan> group = {{0.5f, 100, 1.0f}, {2.0f, 5, 1.0f}};
    // The bounds belong to the whole group: the earliest start allows a shift of -0.5 beat at
    // most, the highest key 107 - 100 = 7 rows up, the lowest key 5 rows down.
    const DragBounds bounds = dragBounds(group, 0.25f);
    struct Case { const char* what; float shift; int keyShift; float firstTime; int firstKey; float secondTime; int secondKey; };
    // A wish of -3.0 beats becomes -0.5 for both notes, giving 0.0 and 1.5. A wish of 20 rows up
    // becomes 7, giving 107 and 12.
    const Case cases[] = {
        {"free", 1.0f, 2, 1.5f, 102, 3.0f, 7},
        {"left past zero", -3.0f, 0, 0.0f, 100, 1.5f, 5},
        {"up past the top row", 0.0f, 20, 0.5f, 107, 2.0f, 12},
        {"down past key 0", 0.0f, -20, 0.5f, 95, 2.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each note is clamped in its own call, yet the shared bounds cut both by the same amount,
        // so their distance in time and key survives.
        const NoteSpan first = clampedChange(DragKind::Move, group[0],
                                             {group[0].time + c.shift, group[0].key + c.keyShift, 1.0f}, bounds);
        const NoteSpan second = clampedChange(DragKind::Move, group[1],
                                              {group[1].time + c.shift, group[1].key + c.keyShift, 1.0f}, bounds);
        EXPECT_FLOAT_EQ(first.time, c.firstTime);
        EXPECT_EQ(first.key, c.firstKey);
        EXPECT_FLOAT_EQ(second.time, c.secondTime);
        EXPECT_EQ(second.key, c.secondKey);
        EXPECT_FLOAT_EQ(first.duration, 1.0f);
        EXPECT_FLOAT_EQ(second.duration, 1.0f);
    }
}

TEST(Drag, ResizingNeverLeavesANoteShorterThanACellOrBeforeZero)
{
    const QList<NoteSpan> group = {{1.0f, 60, 2.0f}, {3.0f, 62, 0.5f}};
    const DragBounds bounds = dragBounds(group, 0.25f);
    // The 0.5-beat note may lose 0.25 beat at most; the whole group stops there.
    struct Case { DragKind kind; float time; float duration; float expectedTime; float expectedDuration; };
    // Shrinking the 2-beat note is cut to a loss of 0.25, which leaves 1.75. Dragging its start
    // right stops at 1.25 for the same reason. Dragging it left stops at 0.0, and with the end
    // fixed at 3.0 the duration becomes 3.0.
    const Case cases[] = {
        {DragKind::ResizeEnd, 1.0f, 5.0f, 1.0f, 5.0f},   {DragKind::ResizeEnd, 1.0f, -4.0f, 1.0f, 1.75f},
        {DragKind::ResizeStart, 1.1f, 1.9f, 1.1f, 1.9f}, {DragKind::ResizeStart, 2.9f, 0.1f, 1.25f, 1.75f},
        {DragKind::ResizeStart, -5.0f, 8.0f, 0.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.kind) << " " << c.time << " " << c.duration);
        const NoteSpan result = clampedChange(c.kind, group[0], {c.time, 60, c.duration}, bounds);
        EXPECT_FLOAT_EQ(result.time, c.expectedTime);
        EXPECT_FLOAT_EQ(result.duration, c.expectedDuration);
        EXPECT_EQ(result.key, 60);
    }
    // A note already shorter than a cell keeps its own length as the least.
    const DragBounds tiny = dragBounds({{0.0f, 60, 0.1f}}, 0.25f);
    EXPECT_FLOAT_EQ(clampedChange(DragKind::ResizeEnd, {0.0f, 60, 0.1f}, {0.0f, 60, -1.0f}, tiny).duration, 0.1f);
}

TEST(Drag, GarbageFromTheMouseLeavesTheNoteWhereItWas)
{
    const NoteSpan note{1.0f, 60, 1.0f};
    const DragBounds bounds = dragBounds({note}, 0.25f);
    // Comparisons with NaN are false, so a clamp built on them alone could let the value through
    // into the note.
    const float nan = std::nanf("");
    const NoteSpan moved = clampedChange(DragKind::Move, note, {nan, 60, 1.0f}, bounds);
    EXPECT_FLOAT_EQ(moved.time, 1.0f);
    const NoteSpan resized = clampedChange(DragKind::ResizeEnd, note, {1.0f, 60, nan}, bounds);
    EXPECT_FLOAT_EQ(resized.duration, 1.0f);
}

TEST(Lanes, VelocityLaneReadsHeightsAsVelocities)
{
    struct Case { int y; int expected; };
    // In a lane of 128 px velocity 100 is reached 16 px below the top, leaving 112 px for the
    // range. At y = 72 the height is 56 of 112, so 50; at y = 127 it is 1 of 112, and the fraction
    // is cut to 0.
    const Case cases[] = {{72, 50}, {16, 100}, {0, 100}, {-40, 100}, {127, 0}, {128, 0}, {300, 0}, {128 - 56, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(velocityAtY(c.y, 128), c.expected);
    }
    // Drawing is the inverse of reading: a bar for 50 starts at 72, the height that reads as 50
    // above.
    EXPECT_EQ(velocityBarTop(100, 128), 16);
    EXPECT_EQ(velocityBarTop(50, 128), 72);
    EXPECT_EQ(velocityBarTop(0, 128), 128);
    // A lane too low for its headroom divides by nothing.
    EXPECT_EQ(velocityAtY(5, 16), 100);
}

TEST(Lanes, PitchLaneReadsHeightsAsPitchesWithinPlusMinusOne)
{
    struct Case { int y; float expected; };
    // Zero lies in the middle at 64, and each half of 64 px covers one unit: (64 - 32) / 64 = 0.5.
    // Positions outside the lane stay at the nearest limit.
    const Case cases[] = {{32, 0.5f}, {0, 1.0f}, {64, 0.0f}, {96, -0.5f}, {-20, 1.0f}, {500, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_FLOAT_EQ(pitchAtY(c.y, 128), c.expected);
    }
    // Points at the limits are drawn 8 px inside the lane, although the mouse reads full pitch at
    // the very edge.
    EXPECT_EQ(pitchY(1.0f, 128), 8);
    EXPECT_EQ(pitchY(0.0f, 128), 64);
    EXPECT_EQ(pitchY(-1.0f, 128), 120);
    // 20 px at 16 px per quarter beat is 0.3125 beat, which snaps to 0.25. A step of zero turns
    // snapping off and returns the time as it is.
    EXPECT_FLOAT_EQ(snapTime(20.0f * 0.25f / 16.0f, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(snapTime(0.3125f, 0.0f), 0.3125f);
}

TEST(Keys, APointNamesTheKeyDrawnThere)
{
    // 108 rows of 14 px, not scrolled, a 128-px column: key k's row spans y from 1511 - 14(k+1) + 1 on.
    const int rows = 108, rh = 14, w = 128, height = rows * rh;
    // Gives the middle of a key's row, counted from the bottom because key 0 is the lowest: key 61
    // lies at 1511 - 854 - 7 = 650.
    auto rowY = [&](int key) { return height - 1 - key * rh - rh / 2; };
    struct Case { int x; int y; int expected; };
    // x = 10 lies in the half where black keys are drawn and x = 100 in the half with white keys
    // alone, so the same height can name different keys.
    const Case cases[] = {
        {10, rowY(61), 61},       {10, rowY(60), 60},  {100, rowY(60), 60}, {100, rowY(64), 64},
        {100, rowY(65), 65},      {100, rowY(71), 71}, {100, height - 1, 0}, {10, 0, 107},
        {100, height + 5, -1},    // below the column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(keyAt(c.x, c.y, w, rows, rh, 0), c.expected);
    }
    // The white half never gives a black key: at the height of 61 it gives 60 or 62.
    const int white = keyAt(100, rowY(61), w, rows, rh, 0);
    EXPECT_TRUE(white == 60 || white == 62) << white;
    // Scrolled down by an octave the same point lies an octave lower.
    EXPECT_EQ(keyAt(10, rowY(61), w, rows, rh, 12 * rh), 49);
    // Rows of 16 px leave four rows over the seven whites: they stay on the B.
    EXPECT_EQ(keyAt(100, 108 * 16 - 1 - 191, w, 108, 16, 0), 11);
    // A row height of zero names no key and must not be used as a divisor.
    EXPECT_EQ(keyAt(10, 10, w, 108, 0, 0), -1);
}

TEST(Drops, OnlyLocalFilesCountAndTheSuffixIsExactlyMid)
{
    QMimeData spaced;
    // Written as the raw list a file manager sends, which covers the decoding of %20 and the line
    // ends. With two files in the list, the first is taken.
    spaced.setData("text/uri-list", "file:///tmp/my%20song.mid\r\nfile:///tmp/other.mid\r\n");
    EXPECT_EQ(droppedFile(spaced), QStringLiteral("/tmp/my song.mid"));
    EXPECT_TRUE(isMIDIFile(droppedFile(spaced)));

    QMimeData remote;
    remote.setUrls({QUrl("https://example.com/a.mid")});
    EXPECT_TRUE(droppedFile(remote).isEmpty());

    QMimeData text;
    // A path given as plain text is not a URL list, so it doesn't count as a dropped file.
    text.setText("/tmp/a.mid");
    EXPECT_TRUE(droppedFile(text).isEmpty());

    // The comparison is case-sensitive and looks at what follows the last dot, so "a.b.mid" passes
    // and a file named just "mid" does not.
    EXPECT_FALSE(isMIDIFile("/tmp/SONG.MID"));
    EXPECT_FALSE(isMIDIFile("/tmp/song.midi"));
    EXPECT_FALSE(isMIDIFile("/tmp/mid"));
    EXPECT_TRUE(isMIDIFile("/tmp/a.b.mid"));
}

// Pushes one command at the first move and extends it with each later one, so that a long drag is
// undone in a single step.
TEST(DragCommand, ADragOfManyNotesOverManyMovesIsOneStep)
{
    CountingHost host;
    Track track;
    Track::Item* first = track.addItem(1.0f, Note(60, 1.0f, 70));
    Track::Item* second = track.addItem(2.0f, Note(62, 0.5f, 40));
    QUndoStack stack;
    // The stack owns the command once it is pushed. The pointer stays usable for extending because
    // the command remains on the stack.
    auto* command = new NoteDragCommand(&host, first, 1.25f, Note(61, 1.0f, 70));
    stack.push(command);
    for (int step = 2; step <= 10; ++step) {
        command->extend(first, 1.0f + 0.25f * float(step), Note(61, 1.0f, 70));
        // The second note joins after the push, so the command has to record its state of 2.0 and
        // key 62 before changing it. Targets are absolute: the last step gives 2.0 + 0.25 * 10 =
        // 4.5.
        command->extend(second, 2.0f + 0.25f * float(step), Note(63, 0.5f, 40));
    }
    EXPECT_EQ(stack.count(), 1);
    // The text turned plural when the second note joined, after the command was already on the
    // stack.
    EXPECT_EQ(stack.text(0), QStringLiteral("edit notes"));
    EXPECT_EQ(*first, Track::Item(3.5f, Note(61, 1.0f, 70)));
    EXPECT_EQ(*second, Track::Item(4.5f, Note(63, 0.5f, 40)));
    // The push itself refreshed nothing: the roll repaints while dragging.
    EXPECT_EQ(host.updates, 0);

    stack.undo();
    // Undo returns to the state before the drag, not to the move before the last.
    EXPECT_EQ(*first, Track::Item(1.0f, Note(60, 1.0f, 70)));
    EXPECT_EQ(*second, Track::Item(2.0f, Note(62, 0.5f, 40)));
    stack.redo();
    EXPECT_EQ(*first, Track::Item(3.5f, Note(61, 1.0f, 70)));
    EXPECT_EQ(*second, Track::Item(4.5f, Note(63, 0.5f, 40)));
    // One refresh for the undo and one for the redo, however many notes the command holds.
    EXPECT_EQ(host.updates, 2);
}

TEST(DragCommand, OneNoteReadsAsEditNote)
{
    CountingHost host;
    Track track;
    Track::Item* item = track.addItem(0.0f, Note(60, 1.0f, 100));
    // The text and the count are right from construction, without a push or an extension.
    NoteDragCommand command(&host, item, 1.0f, Note(60, 1.0f, 100));
    EXPECT_EQ(command.text(), QStringLiteral("edit note"));
    EXPECT_EQ(command.itemCount(), 1);
}

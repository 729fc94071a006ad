/*
 * Checks how a playlist places patterns in time, keeps timed changes, and derives lengths and the
 * loop position from them. An item takes its length from the pattern it names in the project, so
 * tests that need a length first give that pattern a note. Items and changes are heap objects
 * which the playlist deletes, unless a removal hands them to the caller. Moving a playlist passes
 * these pointers on, so the moved items must end up with the receiving project.
 */
#include "model/Playlist.h"

#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"

#include <gtest/gtest.h>

namespace {

// Gives the project's pattern `index` a last note ending at `end` beats.
void setPatternEnd(Project& project, int index, float end)
{
    // The note starts at beat 0, so its duration is also its end: an end of 5 is one five-beat
    // note.
    project.getPattern(index)->getTrack(0)->addItem(0.0f, Note(60, end, 100));
}

}

TEST(Playlist, NewPlaylistDoesNotLoop)
{
    Project project;
    const Playlist& playlist = project.playlist();
    EXPECT_FALSE(playlist.doesLoop());
    EXPECT_EQ(playlist.getLength(), 0.0f);
    EXPECT_TRUE(playlist.empty());
    EXPECT_EQ(playlist.loopOffset(), -1.0f);
    // The unset offset of -1 goes through the same conversion as a real one: a beat at 120 lasts
    // 0.5 s, or 22050 samples at 44100 a second. A negative count therefore means no loop.
    EXPECT_EQ(playlist.loopOffsetSamples(), -22050);
}

TEST(Playlist, LoopOffsetSamplesTruncateTowardZero)
{
    struct Case {
        float loopOffset;
        int tempo;
        int samples;
    };
    // Samples are beats * 60 / tempo * 44100. For 8 beats at tempo 97 that is about 218226.8, and
    // the fraction is cut off, not rounded.
    const Case cases[] = {
        {8.0f, 120, 176400},
        {8.0f, 97, 218226},
        {-1.0f, 120, -22050},
        {0.0f, 120, 0},
        // A tempo of 0 only comes from a damaged file: counted as 1, not divided by.
        {1.0f, 0, 2646000},
        // Far beyond the int range: saturates rather than overflowing.
        {1.0e9f, 1, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        Project project;
        project.setTempo(c.tempo);
        project.playlist().setLoopOffset(c.loopOffset);
        EXPECT_EQ(project.playlist().doesLoop(), c.loopOffset >= 0.0f);
        EXPECT_EQ(project.playlist().loopOffsetSamples(), c.samples);
    }
}

TEST(Playlist, ItemsLastWholeBars)
{
    Project project;
    // The note ends at beat 5, which needs two bars of the default four beats, so the item lasts 8
    // beats.
    setPatternEnd(project, 0, 5.0f);
    Playlist& playlist = project.playlist();
    playlist.addItem(0.0f, 0);
    ASSERT_EQ(playlist.items().size(), 1);
    Playlist::Item* item = playlist.items().first();
    EXPECT_EQ(item->duration(), 8.0f);
    EXPECT_EQ(item->row(), 0);
    EXPECT_EQ(item->velocity(), 0);
    EXPECT_EQ(playlist.getLength(), 8.0f);

    // The two calls treat an item's end differently. For removal, beat 8 already lies outside an
    // item over 0 to 8, while 7.9 hits it; activePatternsAtTime still counts it at beat 8. Its map
    // gives the item's start for a pattern index.
    EXPECT_TRUE(playlist.removeItem(8.0f, 0).isEmpty());
    EXPECT_EQ(playlist.activePatternsAtTime(8.0f), (QMap<int, float> {{0, 0.0f}}));
    const QList<Playlist::Item*> taken = playlist.removeItem(7.9f, 0);
    EXPECT_EQ(taken, (QList<Playlist::Item*> {item}));
    EXPECT_TRUE(playlist.items().isEmpty());
    // The removed item was not deleted, so the caller owns it until this call puts the same object
    // back.
    playlist.addItems(taken);
    EXPECT_EQ(playlist.items().first(), item);
}

TEST(Playlist, PatternBarLengths)
{
    struct Case {
        float end;
        int beatsPerBar;
        int barLength;
    };
    // An end on a bar line adds no bar, so 8.0 stays 8, while 8.01 opens a third bar and gives 12.
    // Zero beats per bar must not divide by zero: the result is that of one-beat bars.
    const Case cases[] = {{5.0f, 4, 8}, {8.0f, 4, 8}, {8.01f, 4, 12}, {0.0f, 4, 0}, {1.0f, 3, 3}, {7.0f, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        Project project;
        project.setBeatsPerBar(c.beatsPerBar);
        if (c.end > 0.0f) {
            setPatternEnd(project, 0, c.end);
        } else {
            project.getPattern(0);
        }
        EXPECT_EQ(project.getPatternBarLength(0), c.barLength);
        EXPECT_EQ(project.getPatternBarLength(*project.getPattern(0)), c.barLength);
    }
}

TEST(Playlist, LaterItemWinsForAPatternPlacedTwiceOverTheTime)
{
    Project project;
    setPatternEnd(project, 2, 8.0f);
    // Beat 8 is the inclusive end of the first item and the start of the second, so both claim
    // pattern 2. The map holds one start per pattern, and the item later in the list overwrites
    // the other.
    project.playlist().addItem(0.0f, 2);
    project.playlist().addItem(8.0f, 2);
    EXPECT_EQ(project.playlist().activePatternsAtTime(8.0f), (QMap<int, float> {{2, 8.0f}}));

    Project reversed;
    setPatternEnd(reversed, 2, 8.0f);
    // With the order of adding swapped, beat 0 wins: list order decides, not start time.
    reversed.playlist().addItem(8.0f, 2);
    reversed.playlist().addItem(0.0f, 2);
    EXPECT_EQ(reversed.playlist().activePatternsAtTime(8.0f), (QMap<int, float> {{2, 0.0f}}));
}

TEST(Playlist, AnEmptyPatternsItemHasNoLengthButItsStartCounts)
{
    Project project;
    project.getPattern(0);
    project.playlist().addItem(12.0f, 0);
    EXPECT_EQ(project.playlist().items().first()->duration(), 0.0f);
    EXPECT_EQ(project.playlist().getLength(), 12.0f);
}

TEST(Playlist, AddItemRefusesAnEqualItemOnly)
{
    Project project;
    Playlist& playlist = project.playlist();
    // Items are equal when both time and pattern match, so of these four calls the second is
    // dropped and three items remain.
    playlist.addItem(4.0f, 1);
    playlist.addItem(4.0f, 1);
    playlist.addItem(4.0f, 0);
    playlist.addItem(4.5f, 1);
    EXPECT_EQ(playlist.items().size(), 3);
    EXPECT_EQ(playlist.items().first()->project(), &project);
}

TEST(Playlist, AnItemOfAMissingPatternHasNoLength)
{
    // Pattern indices come unchecked from files.
    Project project;
    // The length is the larger of 4 + 0 and 2 + 0, not the end of the item added last. Because an
    // item's end is inclusive, even one without length is active at its own start.
    project.playlist().addItem(4.0f, 7);
    project.playlist().addItem(2.0f, -1);
    EXPECT_EQ(project.playlist().items().first()->duration(), 0.0f);
    EXPECT_EQ(project.playlist().getLength(), 4.0f);
    EXPECT_TRUE(project.playlist().activePatternsAtTime(4.0f).contains(7));
}

TEST(Playlist, ItemTimelineInterface)
{
    Project project;
    setPatternEnd(project, 1, 3.0f);
    Playlist::Item item(&project, 2.0f, 0);
    // Through the base interface the row is the pattern index, so setRow(1) also changes the
    // length. Duration and velocity cannot be set: three beats of pattern 1 still fill one bar of
    // 4.
    GanttItem& bar = item;
    bar.setRow(1);
    bar.setTime(6.0f);
    bar.setDuration(99.0f);
    bar.setVelocity(99);
    EXPECT_EQ(item.pattern(), 1);
    EXPECT_EQ(bar.time(), 6.0f);
    EXPECT_EQ(bar.duration(), 4.0f);
    EXPECT_EQ(bar.velocity(), 0);
    // Equality leaves the project out, so an item without a project can equal one that has it.
    EXPECT_EQ(Playlist::Item(), Playlist::Item(&project, 0.0f, 0));
}

TEST(Playlist, OneChangeOfAKindPerExactTime)
{
    Playlist playlist;
    ASSERT_NE(playlist.addLFOChange(4.0f, 1), nullptr);
    // Time alone decides: a different mode at beat 4 is still refused with null, and the first
    // change keeps its mode.
    EXPECT_EQ(playlist.addLFOChange(4.0f, 3), nullptr);
    ASSERT_EQ(playlist.lfoChanges().size(), 1);
    EXPECT_EQ(playlist.lfoChanges().first()->mode(), 1);
    EXPECT_EQ(playlist.lfoChanges().first()->name(), "LFO: 3.98 Hz");
    // Other kinds at the same time are independent.
    EXPECT_NE(playlist.addNoiseFrequencyChange(4.0f, 3), nullptr);
    EXPECT_EQ(playlist.addNoiseFrequencyChange(4.0f, 5), nullptr);
    EXPECT_NE(playlist.addEnvelopeFrequencyChange(4.0f, 300), nullptr);
    EXPECT_EQ(playlist.addEnvelopeFrequencyChange(4.0f, 5), nullptr);
    SSGEnvelopeSettings shape;
    shape.setAlt(true);
    Playlist::EnvelopeShapeChange* shapeChange = playlist.addEnvelopeShapeChange(4.0f, shape);
    ASSERT_NE(shapeChange, nullptr);
    EXPECT_EQ(shapeChange->shape(), shape);
    EXPECT_EQ(playlist.addEnvelopeShapeChange(4.0f, SSGEnvelopeSettings()), nullptr);
    OPLSettings tone;
    tone.setFb(4);
    Playlist::UserToneChange* toneChange = playlist.addUserToneChange(4.0f, tone);
    ASSERT_NE(toneChange, nullptr);
    EXPECT_EQ(toneChange->userTone(), tone);
    EXPECT_EQ(playlist.addUserToneChange(4.0f, OPLSettings()), nullptr);
    EXPECT_NE(playlist.addUserToneChange(4.25f, OPLSettings()), nullptr);
}

TEST(Playlist, ChangeNamesAndColours)
{
    const char* labels[] = {"LFO: Off", "LFO: 3.98 Hz", "LFO: 5.56 Hz", "LFO: 6.02 Hz", "LFO: 6.37 Hz",
        "LFO: 6.88 Hz", "LFO: 9.63 Hz", "LFO: 48.1 Hz", "LFO: 72.2 Hz"};
    for (int mode = 0; mode <= 8; ++mode) {
        EXPECT_EQ(Playlist::LFOChange(0.0f, mode).name(), labels[mode]);
    }
    EXPECT_EQ(Playlist::LFOChange(0.0f, 9).name(), "LFO change");
    EXPECT_EQ(Playlist::LFOChange(0.0f, -1).name(), "LFO change");
    EXPECT_EQ(Playlist::NoiseFrequencyChange().name(), "SSG Noise");
    EXPECT_EQ(Playlist::EnvelopeFrequencyChange().name(), "SSG Envelope (frequency)");
    EXPECT_EQ(Playlist::EnvelopeShapeChange().name(), "SSG Envelope (shape)");
    EXPECT_EQ(Playlist::UserToneChange().name(), "User Tone");

    EXPECT_EQ(Playlist::LFOChange().color(), QColor(255, 255, 64));
    EXPECT_EQ(Playlist::EnvelopeFrequencyChange().color(), QColor(64, 255, 64));
    EXPECT_EQ(Playlist::EnvelopeShapeChange().color(), QColor(128, 128, 255));
    EXPECT_EQ(Playlist::UserToneChange().color(), QColor(255, 128, 0));

    Playlist::NoiseFrequencyChange a(1.0f, 1);
    Playlist::NoiseFrequencyChange b(2.0f, 2);
    EXPECT_EQ(a.color(), QColor(224, 224, 224));
    // COLOR is a static that color() reads at the time of the call, so both objects change at
    // once. It outlives this test and has to be restored for the ones that follow.
    const QColor saved = Playlist::NoiseFrequencyChange::COLOR;
    Playlist::NoiseFrequencyChange::COLOR = QColor(9, 9, 9);
    EXPECT_EQ(a.color(), QColor(9, 9, 9));
    EXPECT_EQ(b.color(), QColor(9, 9, 9));
    Playlist::NoiseFrequencyChange::COLOR = saved;
}

TEST(Playlist, RemovedChangesAreKeptOrDeletedAsAsked)
{
    Playlist playlist;
    Playlist::LFOChange* kept = playlist.addLFOChange(1.0f, 2);
    Playlist::LFOChange* dropped = playlist.addLFOChange(2.0f, 2);
    // With keep true the change leaves the list but stays alive, owned by the caller; with false
    // it is deleted.
    playlist.removeLFOChange(kept, true);
    playlist.removeLFOChange(dropped, false);
    EXPECT_TRUE(playlist.lfoChanges().isEmpty());
    playlist.lfoChanges().append(kept);

    Playlist::UserToneChange* tone = playlist.addUserToneChange(1.0f, OPLSettings());
    playlist.removeUserToneChange(tone, true);
    EXPECT_TRUE(playlist.userToneChanges().isEmpty());
    delete tone;
    Playlist::EnvelopeShapeChange* shape = playlist.addEnvelopeShapeChange(1.0f, SSGEnvelopeSettings());
    playlist.removeEnvelopeShapeChange(shape, false);
    Playlist::NoiseFrequencyChange* noise = playlist.addNoiseFrequencyChange(1.0f, 1);
    playlist.removeNoiseFrequencyChange(noise, false);
    Playlist::EnvelopeFrequencyChange* frequency = playlist.addEnvelopeFrequencyChange(1.0f, 1);
    playlist.removeEnvelopeFrequencyChange(frequency, false);
    // A change that is not in the list is left alone, even with keep false.
    Playlist::EnvelopeFrequencyChange stranger(3.0f, 3);
    // The object lives on the stack, so the list must be searched before anything is deleted.
    playlist.removeEnvelopeFrequencyChange(&stranger, false);
}

TEST(Playlist, DestroyingDeletesItemsAndEveryKindOfChange)
{
    // Run under the leak checker: everything added here must be freed by the destructor.
    Project project;
    Playlist playlist(&project);
    playlist.addItem(0.0f, 0);
    playlist.addLFOChange(0.0f, 1);
    playlist.addNoiseFrequencyChange(0.0f, 1);
    playlist.addEnvelopeFrequencyChange(0.0f, 1);
    playlist.addEnvelopeShapeChange(0.0f, SSGEnvelopeSettings());
    playlist.addUserToneChange(0.0f, OPLSettings());
    EXPECT_FALSE(playlist.empty());
}

TEST(Playlist, MoveAssignmentReplacesContentsAndRepointsItems)
{
    Project target;
    Project source;
    target.playlist().addItem(1.0f, 0);
    target.playlist().addLFOChange(1.0f, 1);
    source.playlist().addItem(2.0f, 3);
    source.playlist().addUserToneChange(2.0f, OPLSettings());
    source.playlist().setLoopOffset(4.0f);
    Playlist::Item* item = source.playlist().items().first();

    target.playlist() = std::move(source.playlist());
    // Assignment keeps the receiver's own project, so the moved item must be repointed or its
    // length would come from the source's patterns. The source lists must be empty afterwards, or
    // two destructors would delete the same objects.
    EXPECT_EQ(target.playlist().project(), &target);
    EXPECT_EQ(target.playlist().items(), (QList<Playlist::Item*> {item}));
    EXPECT_EQ(item->project(), &target);
    EXPECT_EQ(target.playlist().loopOffset(), 4.0f);
    EXPECT_TRUE(target.playlist().lfoChanges().isEmpty());
    EXPECT_EQ(target.playlist().userToneChanges().size(), 1);
    EXPECT_TRUE(source.playlist().items().isEmpty());
    EXPECT_TRUE(source.playlist().userToneChanges().isEmpty());

    // Construction has no earlier owner to keep, so the new playlist takes over the project
    // pointer as well.
    Playlist constructed(std::move(target.playlist()));
    EXPECT_EQ(constructed.project(), &target);
    EXPECT_EQ(constructed.items().first()->project(), &target);
    EXPECT_TRUE(target.playlist().items().isEmpty());
}

/*
 * Tests Pattern as the owner of its tracks, kept in a map from channel number to track. Most tests
 * build a pattern in which each note's key equals its starting channel, change the channels, and
 * then use layout to see where every track went. The pointer checks fix who owns a track:
 * removeChannel and takeTrack hand it to the caller, insertChannel gives it back, a copy makes new
 * tracks and a move passes the old ones on.
 */
#include "model/Pattern.h"

#include "model/ToneChannelSettings.h"
#include "model/Track.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A pattern with a one-note track under each of the given channels; the note's key is the channel.
std::unique_ptr<Pattern> patternWithTracks(std::initializer_list<int> channels)
{
    auto pattern = std::make_unique<Pattern>();
    for (int channel : channels) {
        // getTrack creates the track on first use, and the key marks where the track started, so
        // it can be followed after channels move.
        pattern->getTrack(channel)->addItem(0.0f, Note(channel, 1.0f, 100));
    }
    return pattern;
}

// channel -> key of the track's note, for the whole map.
QMap<int, int> layout(const Pattern& pattern)
{
    QMap<int, int> result;
    // The local map keeps begin and end iterators on the same container throughout the loop. A
    // track without notes is reported as -1, since first() must not be called on an empty list.
    const QMap<int, Track*> tracks = pattern.tracks();
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it) {
        result.insert(it.key(), it.value()->items().isEmpty() ? -1 : it.value()->items().first()->note().key());
    }
    return result;
}

}

TEST(Pattern, TracksAreMadeOnDemand)
{
    Pattern pattern;
    EXPECT_EQ(pattern.getLength(), 0.0f);
    EXPECT_FALSE(pattern.hasTrack(3));
    // Through a const reference the other getTrack is chosen, which returns null for a missing
    // track and creates nothing.
    const Pattern& constant = pattern;
    EXPECT_EQ(constant.getTrack(3), nullptr);
    Track* track = pattern.getTrack(3);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(pattern.hasTrack(3));
    EXPECT_EQ(pattern.getTrack(3), track);
    EXPECT_EQ(constant.getTrack(3), track);
    EXPECT_EQ(pattern.getLength(), 0.0f);
}

TEST(Pattern, LengthComesFromNotesOnly)
{
    Pattern pattern;
    // Changes at 9 and 12 lie beyond every note and still do not count. The length is the latest
    // end of a note: 2 + 3 = 5 beats 1 + 1 = 2.
    pattern.getTrack(0)->addSettingsChange(9.0f, new ToneChannelSettings);
    pattern.getTrack(1)->addPitchChange(12.0f, 1.0f);
    EXPECT_EQ(pattern.getLength(), 0.0f);
    pattern.getTrack(2)->addItem(2.0f, Note(60, 3.0f, 100));
    pattern.getTrack(3)->addItem(1.0f, Note(60, 1.0f, 100));
    EXPECT_EQ(pattern.getLength(), 5.0f);
}

TEST(Pattern, ActiveTracksIncludeBothEndsOfANote)
{
    Pattern pattern;
    pattern.getTrack(0)->addItem(2.0f, Note(60, 1.0f, 100));
    pattern.getTrack(4)->addItem(0.0f, Note(60, 10.0f, 100));
    pattern.getTrack(2);
    // The note on channel 0 lasts from 2 to 3 and still counts at exactly 3, but not at 3.01.
    // Channel 2 has a track without notes and is not listed.
    EXPECT_EQ(pattern.activeTracksAtTime(3.0f), (QList<int> {0, 4}));
    EXPECT_EQ(pattern.activeTracksAtTime(2.0f), (QList<int> {0, 4}));
    EXPECT_EQ(pattern.activeTracksAtTime(3.01f), (QList<int> {4}));
}

TEST(Pattern, RemoveChannelMovesTheTracksAboveDownAndHandsTheTrackOver)
{
    auto pattern = patternWithTracks({0, 1, 2, 5});
    Track* removed = pattern->getTrack(1);
    std::unique_ptr<Track> taken(pattern->removeChannel(1));
    EXPECT_EQ(taken.get(), removed);
    // Channels above the removed one move down by one, so 2 becomes 1 and 5 becomes 4.
    EXPECT_EQ(layout(*pattern), (QMap<int, int> {{0, 0}, {1, 2}, {4, 5}}));

    // A channel without a track gives null, yet the tracks above it still move down: 4 becomes 3.
    std::unique_ptr<Track> none(pattern->removeChannel(3));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(layout(*pattern), (QMap<int, int> {{0, 0}, {1, 2}, {3, 5}}));
}

TEST(Pattern, TakeTrackLeavesTheOtherTracksWhereTheyAre)
{
    auto pattern = patternWithTracks({0, 1, 2, 5});
    Track* track = pattern->getTrack(1);
    // Unlike removeChannel, this takes out one entry and renumbers nothing, so channel 1 is simply
    // left without a track.
    std::unique_ptr<Track> taken(pattern->takeTrack(1));
    EXPECT_EQ(taken.get(), track);
    EXPECT_EQ(layout(*pattern), (QMap<int, int> {{0, 0}, {2, 2}, {5, 5}}));
    EXPECT_EQ(pattern->takeTrack(3), nullptr);
}

TEST(Pattern, InsertChannelIsTheInverseOfRemoveChannel)
{
    auto pattern = patternWithTracks({0, 1, 2, 5});
    // Between the two calls the test alone holds the track; insertChannel makes the pattern its
    // owner again, so it must not be deleted here.
    Track* track = pattern->removeChannel(1);
    pattern->insertChannel(1, track);
    EXPECT_EQ(layout(*pattern), (QMap<int, int> {{0, 0}, {1, 1}, {2, 2}, {5, 5}}));
    EXPECT_EQ(pattern->getTrack(1), track);

    // Without a track argument the new channel 0 stays empty, and every track moves up by one.
    pattern->insertChannel(0);
    EXPECT_EQ(layout(*pattern), (QMap<int, int> {{1, 0}, {2, 1}, {3, 2}, {6, 5}}));
}

TEST(Pattern, SwapChannels)
{
    struct Case {
        std::initializer_list<int> channels;
        QMap<int, int> after;
    };
    // If only one of the two channels has a track, it changes place and its old channel ends up
    // with no entry. Tracks on other channels stay.
    const Case cases[] = {
        {{0, 1}, {{0, 1}, {1, 0}}},
        {{1}, {{0, 1}}},
        {{0}, {{1, 0}}},
        {{3}, {{3, 3}}},
    };
    for (const Case& c : cases) {
        auto pattern = patternWithTracks(c.channels);
        pattern->swapChannels(0, 1);
        EXPECT_EQ(layout(*pattern), c.after);
    }
}

TEST(Pattern, CopySharesNothing)
{
    auto source = patternWithTracks({0, 2});
    source->setName("Verse");
    source->getTrack(2)->addSettingsChange(1.0f, new ToneChannelSettings);
    std::unique_ptr<Pattern> copy(source->copy());
    EXPECT_EQ(copy->name(), "Verse");
    EXPECT_EQ(layout(*copy), layout(*source));
    EXPECT_NE(copy->getTrack(0), source->getTrack(0));
    EXPECT_NE(copy->getTrack(2)->settingsChanges().first()->settings(),
        source->getTrack(2)->settingsChanges().first()->settings());
    // The source is destroyed before the copy is read again, so a track or settings object shared
    // between them would already be gone.
    source.reset();
    EXPECT_EQ(copy->getTrack(2)->items().first()->note().key(), 2);
    EXPECT_EQ(copy->getTrack(2)->settingsChanges().first()->settings()->volume(), 100);
}

TEST(Pattern, MovingTakesTheTracksOver)
{
    auto source = patternWithTracks({1});
    source->setName("A");
    Track* track = source->getTrack(1);
    // This moves the pattern and not the unique_ptr, so source can still be used. It must hold no
    // tracks afterwards, or both patterns would delete the same one.
    Pattern moved(std::move(*source));
    EXPECT_FALSE(source->hasTrack(1));
    EXPECT_EQ(moved.getTrack(1), track);
    EXPECT_EQ(moved.name(), "A");

    Pattern target;
    // Gives the target a track of its own, to show that move assignment drops the old tracks and
    // does not merge the two maps.
    target.getTrack(0);
    target = std::move(moved);
    EXPECT_FALSE(target.hasTrack(0));
    EXPECT_EQ(target.getTrack(1), track);
}

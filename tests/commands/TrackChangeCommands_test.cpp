/*
 * Runs the undo commands for a track's settings and pitch changes through a real QUndoStack and
 * checks the track after the steps. A push runs the command's redo at once, so a test sees the
 * done state right after it. Many checks compare pointers, because other commands may refer to a
 * change by its address: undo and redo have to move one object in and out of the track, not build
 * an equal new one.
 */
#include "commands/TrackChangeCommands.h"
#include "commands/support/CountingHost.h"

#include "model/ChannelSettings.h"
#include "model/Pattern.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order: the track, then the stack with its commands, then the
// host. A command's destructor therefore must not reach into the track.
struct TrackChangeCommandsTest : testing::Test {
    CountingHost host;
    QUndoStack stack;
    Track track;

    void SetUp() override { host.project().addChannel(); }
    ChannelSettings* channelSettings() { return host.project().getChannel(0).settings(); }
};

TEST_F(TrackChangeCommandsTest, SettingsChangeKeepsTheSettingsOfItsFirstAddAndItsIdentity)
{
    channelSettings()->setVolume(40);
    stack.push(new AddTrackSettingsChangeCommand(&host, track, 2.0f, channelSettings()));
    ASSERT_EQ(track.settingsChanges().size(), 1);
    Track::SettingsChange* change = track.settingsChanges().first();
    // The channel goes from 40 to 90 after the add; redo has to bring back 40, so the command may
    // not read the channel again.
    channelSettings()->setVolume(90);
    stack.undo();
    EXPECT_TRUE(track.settingsChanges().isEmpty());
    stack.redo();
    ASSERT_EQ(track.settingsChanges(), QList<Track::SettingsChange*> {change});
    EXPECT_EQ(change->time(), 2.0f);
    EXPECT_EQ(change->settings()->volume(), 40);
}

TEST_F(TrackChangeCommandsTest, RemovedSettingsChangeIsAlwaysTheSameObject)
{
    Track::SettingsChange* change = track.addSettingsChange(1.0f, channelSettings()->copy());
    stack.push(new RemoveTrackSettingsChangeCommand(&host, track, change));
    EXPECT_TRUE(track.settingsChanges().isEmpty());
    stack.undo();
    EXPECT_EQ(track.settingsChanges(), QList<Track::SettingsChange*> {change});
    stack.redo();
    EXPECT_TRUE(track.settingsChanges().isEmpty());
    // The second undo needs the object that redo has just taken out, so redo may not free it.
    stack.undo();
    EXPECT_EQ(track.settingsChanges(), QList<Track::SettingsChange*> {change});
}

TEST_F(TrackChangeCommandsTest, AddsAtATakenTimeChangeNothingAndTheirUndoNeither)
{
    Track::SettingsChange* settingsChange = track.addSettingsChange(1.0f, channelSettings()->copy());
    Track::PitchChange* pitchChange = track.addPitchChange(1.0f, 0.5f);
    // Both adds aim at time 1.0, where the track already has a change. Their undo must know that
    // nothing was added, or it would take out the older change.
    stack.push(new AddTrackSettingsChangeCommand(&host, track, 1.0f, channelSettings()));
    stack.push(new AddPitchChangeCommand(&host, track, 1.0f, -0.5f));
    stack.undo();
    stack.undo();
    EXPECT_EQ(track.settingsChanges(), QList<Track::SettingsChange*> {settingsChange});
    EXPECT_EQ(track.pitchChanges(), QList<Track::PitchChange*> {pitchChange});
    stack.redo();
    stack.redo();
    EXPECT_EQ(track.settingsChanges().size(), 1);
    EXPECT_EQ(track.pitchChanges().size(), 1);
}

TEST_F(TrackChangeCommandsTest, DraggingThreePointsInTenMovesIsOneStep)
{
    QList<Track::PitchChange*> points;
    for (int i = 0; i < 3; ++i) {
        points.append(track.addPitchChange(float(i), 0.1f * float(i)));
    }
    // Each move pushes one command per point, 30 in all, and they have to merge although
    // successive pushes edit different points.
    for (int move = 1; move <= 10; ++move) {
        for (int i = 0; i < 3; ++i) {
            const float offset = 0.25f * float(move);
            stack.push(new EditPitchChangeCommand(&host, points[i], float(i) + offset, 0.1f * float(i) + 0.01f * float(move),
                                                  points));
        }
    }
    EXPECT_EQ(stack.count(), 1);
    // At move 10 the offset is 0.25 * 10 = 2.5, so the point that began at 2.0 ends at 4.5.
    EXPECT_EQ(points[2]->time(), 2.0f + 2.5f);
    // The push does not refresh: the pitch lane paints the drag itself.
    EXPECT_EQ(host.updates, 0);
    stack.undo();
    for (int i = 0; i < 3; ++i) {
        // One undo goes back to before move 1, not to move 9. The expected values repeat the
        // expressions that built the points, so the floats can be compared exactly.
        EXPECT_EQ(*points[i], Track::PitchChange(float(i), 0.1f * float(i))) << i;
    }
    stack.redo();
    EXPECT_EQ(*points[1], Track::PitchChange(1.0f + 0.25f * 10.0f, 0.1f * 1.0f + 0.01f * 10.0f));
    EXPECT_EQ(host.updates, 2);
}

TEST_F(TrackChangeCommandsTest, AddedPitchChangeStandsWhereItWasDraggedAfterUndoAndRedo)
{
    stack.push(new AddPitchChangeCommand(&host, track, 1.0f, 0.0f));
    Track::PitchChange* change = track.pitchChanges().first();
    // The edit holds a pointer to the change made by the add below it, so redoing both works only
    // if the add puts that same object back.
    stack.push(new EditPitchChangeCommand(&host, change, 3.0f, 0.75f, {change}));
    stack.undo();
    stack.undo();
    EXPECT_TRUE(track.pitchChanges().isEmpty());
    stack.redo();
    stack.redo();
    EXPECT_EQ(track.pitchChanges(), QList<Track::PitchChange*> {change});
    EXPECT_EQ(*change, Track::PitchChange(3.0f, 0.75f));
}

TEST_F(TrackChangeCommandsTest, RemovedPitchChangeGoesAndComesBack)
{
    Track::PitchChange* change = track.addPitchChange(1.0f, 0.5f);
    stack.push(new RemovePitchChangeCommand(&host, track, change));
    stack.undo();
    EXPECT_EQ(track.pitchChanges(), QList<Track::PitchChange*> {change});
    stack.redo();
    EXPECT_TRUE(track.pitchChanges().isEmpty());
}

TEST_F(TrackChangeCommandsTest, CommandsHoldingChangesFreeThemWhenDestroyed)
{
    // Run under AddressSanitizer.
    stack.push(new RemovePitchChangeCommand(&host, track, track.addPitchChange(1.0f, 0.5f)));
    stack.push(new RemoveTrackSettingsChangeCommand(&host, track, track.addSettingsChange(1.0f, channelSettings()->copy())));
    stack.push(new AddPitchChangeCommand(&host, track, 2.0f, 0.0f));
    stack.push(new AddTrackSettingsChangeCommand(&host, track, 2.0f, channelSettings()));
    // With the two adds undone, all four commands hold a change that is outside the track. clear()
    // destroys done and undone commands alike, and each has to free its own.
    stack.undo();
    stack.undo();
    stack.clear();
    EXPECT_TRUE(track.pitchChanges().isEmpty());
    EXPECT_TRUE(track.settingsChanges().isEmpty());
}

} // namespace

/*
 * Runs the channel commands through a real QUndoStack on the project of a CountingHost. Pushing a
 * command executes it at once and hands its ownership to the stack. Many checks compare pointers
 * and not contents, because other commands on the stack may refer to the same settings, tracks or
 * notes, and an equal copy would leave them with the wrong object. host.updates counts the
 * refreshes the commands ask for, which differ from command to command.
 */
#include "commands/ChannelCommands.h"
#include "commands/ChannelSettingsCommands.h"
#include "commands/TrackChangeCommands.h"
#include "commands/support/CountingHost.h"

#include "model/FMChannelSettings.h"
#include "model/Pattern.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// The member order matters: project refers into host, and the stack is destroyed before the host,
// so commands that hold channel parts are gone before the project is.
struct ChannelCommandsTest : testing::Test {
    CountingHost host;
    QUndoStack stack;
    Project& project = host.project();

    // Channels "Channel 1".."Channel n", each with a track holding one note of key 60 + index in two
    // patterns.
    void makeChannels(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The channel comes first, so that track i exists in both patterns. Index i is the new
            // channel because the project starts without any.
            project.addChannel();
            for (int p = 0; p < 2; ++p) {
                project.getPattern(p)->getTrack(i)->addItem(float(p), Note(60 + i, 1.0f, 100));
            }
        }
    }
    // Looks the track up by position on each call, so the same arguments can give another track
    // after a deletion or a move.
    Track* track(int pattern, int channel) { return project.getPattern(pattern)->getTrack(channel); }
    QStringList names() const
    {
        QStringList result;
        for (const Channel& channel : project.channels()) {
            result.append(channel.name());
        }
        return result;
    }
};

TEST_F(ChannelCommandsTest, DeleteUndoBringsBackTheVeryTracksAndSettings)
{
    makeChannels(3);
    // These pointers are taken before the push, since afterwards index 1 means the former third
    // channel.
    ChannelSettings* settings = project.getChannel(1).settings();
    Track* deleted0 = track(0, 1);
    Track* deleted1 = track(1, 1);
    Track* after = track(0, 2);
    stack.push(new DeleteChannelCommand(&host, project.getChannel(1), 1));
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Channel 3"}));
    // The tracks must close up along with the channels, or channel 3 would play the deleted
    // channel's notes.
    EXPECT_EQ(track(0, 1), after);

    stack.undo();
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Channel 2", "Channel 3"}));
    EXPECT_EQ(project.getChannel(1).settings(), settings);
    EXPECT_EQ(track(0, 1), deleted0);
    EXPECT_EQ(track(1, 1), deleted1);
    EXPECT_EQ(track(0, 2), after);
    stack.redo();
    EXPECT_EQ(track(0, 1), after);
    // One refresh each for the push, the undo and the redo.
    EXPECT_EQ(host.updates, 3);
}

// The rename and the volume edit lie below the deletion on the stack. Undoing all three shows that
// they still find their target once the deletion has put the channel back.
TEST_F(ChannelCommandsTest, EditsBeforeADeletionStillUndoOnTheRestoredChannel)
{
    makeChannels(2);
    Track* kept = track(0, 1);
    Track::Item* note = kept->items().first();
    stack.push(new SetChannelNameCommand(&host, project.getChannel(1), "Bass"));
    stack.push(new EditChannelVolumeCommand(&host, 1, 30));
    stack.push(new DeleteChannelCommand(&host, project.getChannel(1), 1));
    // Undone in reverse order: the deletion, then the volume, then the name.
    stack.undo();
    stack.undo();
    stack.undo();
    EXPECT_EQ(project.getChannel(1).name(), "Channel 2");
    EXPECT_EQ(project.getChannel(1).settings()->volume(), 100);
    EXPECT_EQ(kept->items().first(), note);
}

TEST_F(ChannelCommandsTest, AddUndoRedoBringsBackTheSameChannel)
{
    makeChannels(1);
    stack.push(new AddChannelCommand(&host));
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Channel 2"}));
    stack.push(new SetChannelNameCommand(&host, project.getChannel(1), "Lead"));
    ChannelSettings* settings = project.getChannel(1).settings();
    Track* added = track(0, 1);
    // Added directly and not through the stack, so no command could recreate this note; the same
    // track has to come back.
    added->addItem(0.0f, Note(70, 1.0f, 100));
    // The first undo takes back the name and the second the added channel.
    stack.undo();
    stack.undo();
    EXPECT_EQ(project.channelCount(), 1);
    stack.redo();
    EXPECT_EQ(project.getChannel(1).settings(), settings);
    EXPECT_EQ(track(0, 1), added);
    stack.redo();
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Lead"}));
    // Neither step of the add refreshes: the rack adds its row itself.
    EXPECT_EQ(host.updates, 3);
}

// A type change replaces the settings object, keeps the volume and takes away the settings changes
// in that channel's track. Undo must bring back the old objects, and redo the FM settings made the
// first time.
TEST_F(ChannelCommandsTest, TypeChangeUndoRestoresTheVeryInstrumentAndSettingsChanges)
{
    makeChannels(2);
    Channel& channel = project.getChannel(1);
    // Differs from the default of 100, so the check after the type change can tell a carried-over
    // volume from a fresh one.
    channel.settings()->setVolume(55);
    ChannelSettings* toneSettings = channel.settings();
    Track::SettingsChange* change = track(0, 1)->addSettingsChange(0.5f, toneSettings->copy());
    // Sits on channel 0, to show that the type change leaves other channels' tracks alone.
    Track::SettingsChange* otherChange = track(0, 0)->addSettingsChange(0.5f, toneSettings->copy());

    stack.push(new SetChannelTypeCommand(&host, channel, Channel::FM));
    EXPECT_EQ(project.getChannel(1).type(), Channel::FM);
    EXPECT_EQ(project.getChannel(1).settings()->volume(), 55);
    ChannelSettings* fmSettings = project.getChannel(1).settings();
    EXPECT_TRUE(track(0, 1)->settingsChanges().isEmpty());
    EXPECT_EQ(track(0, 0)->settingsChanges(), QList<Track::SettingsChange*> {otherChange});

    // An edit of the new instrument refers to the object the type change made.
    auto* fm = static_cast<FMChannelSettings*>(fmSettings);
    AlgorithmSettings algorithm = fm->algorithm();
    algorithm.setAlgorithm(6);
    // The command is given a reference into the FM settings. If redoing the type change made a new
    // object, redoing this edit would miss the channel's instrument.
    stack.push(new EditAlgorithmSettingsCommand(&host, fm->algorithm(), algorithm));

    stack.undo();
    stack.undo();
    EXPECT_EQ(project.getChannel(1).type(), Channel::TONE);
    EXPECT_EQ(project.getChannel(1).settings(), toneSettings);
    EXPECT_EQ(track(0, 1)->settingsChanges(), QList<Track::SettingsChange*> {change});
    // Brings the FM settings back first; the next redo then applies algorithm 6 to them.
    stack.redo();
    EXPECT_EQ(project.getChannel(1).settings(), fmSettings);
    stack.redo();
    EXPECT_EQ(fm->algorithm().algorithm(), 6);
}

// Channel 2 starts at index 1 and goes up to 0, then back, then down to 2. Its track pointer shows
// that the notes travel with the name.
TEST_F(ChannelCommandsTest, MovesSwapChannelsWithTheirTracksAndUndoBack)
{
    makeChannels(3);
    Track* second = track(0, 1);
    stack.push(new MoveChannelUpCommand(&host, 1));
    EXPECT_EQ(names(), (QStringList {"Channel 2", "Channel 1", "Channel 3"}));
    EXPECT_EQ(track(0, 0), second);
    stack.undo();
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Channel 2", "Channel 3"}));
    EXPECT_EQ(track(0, 1), second);
    // The undone move up is still waiting for a redo here; this push discards it.
    stack.push(new MoveChannelDownCommand(&host, 1));
    EXPECT_EQ(names(), (QStringList {"Channel 1", "Channel 3", "Channel 2"}));
    stack.undo();
    EXPECT_EQ(track(0, 1), second);
}

TEST_F(ChannelCommandsTest, SoloIsOneStepThatRestoresEveryChannel)
{
    makeChannels(4);
    // One channel starts disabled, so that undoing by simply flipping states or enabling
    // everything would fail.
    project.getChannel(3).setEnabled(false);
    const QList<bool> before {true, true, true, false};
    // Shift-click on channel 2's light: it is toggled, then every other channel gets the opposite state.
    stack.push(new SetChannelEnabledCommand(&host, project.getChannel(1), false, false));
    for (int i : {0, 2, 3}) {
        // The last argument joins the command to the step before it. Channel 4 goes from off to on
        // here, and undo has to turn it off again.
        stack.push(new SetChannelEnabledCommand(&host, project.getChannel(i), true, true));
    }
    EXPECT_EQ(stack.count(), 1);
    stack.undo();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(project.getChannel(i).enabled(), before[i]) << i;
    }
    // A later toggle without the flag is its own step.
    stack.redo();
    // Channel 1 was already part of the previous step, yet without the flag the count must grow to
    // 2.
    stack.push(new SetChannelEnabledCommand(&host, project.getChannel(0), false, false));
    EXPECT_EQ(stack.count(), 2);
}

// Channel 0 goes off, on and off again within one step. Undo must use the state before its first
// change, which is on; the state before its last joined change would also be on, but the one
// before the third push is off. Redo must end in the latest state, off.
TEST_F(ChannelCommandsTest, AChannelNamedTwiceInOneStepEndsInItsFirstState)
{
    makeChannels(2);
    stack.push(new SetChannelEnabledCommand(&host, project.getChannel(0), false, false));
    stack.push(new SetChannelEnabledCommand(&host, project.getChannel(1), false, true));
    stack.push(new SetChannelEnabledCommand(&host, project.getChannel(0), true, true));
    EXPECT_EQ(stack.count(), 1);
    stack.push(new SetChannelEnabledCommand(&host, project.getChannel(0), false, true));
    // A single undo covers all four pushes, as both channels are expected to be enabled again.
    stack.undo();
    EXPECT_TRUE(project.getChannel(0).enabled());
    EXPECT_TRUE(project.getChannel(1).enabled());
    stack.redo();
    EXPECT_FALSE(project.getChannel(0).enabled());
}

// Forty steps from 99 down to 60 become one command, whose undo goes back to 100 and not to 61.
// The edit of another channel starts a second command.
TEST_F(ChannelCommandsTest, VolumeDialStepsMergePerChannel)
{
    makeChannels(3);
    for (int volume = 99; volume >= 60; --volume) {
        stack.push(new EditChannelVolumeCommand(&host, 0, volume));
    }
    stack.push(new EditChannelVolumeCommand(&host, 2, 20));
    EXPECT_EQ(stack.count(), 2);
    // Takes back just channel 3's edit, so channel 1 stays at the last merged value, 60.
    stack.undo();
    EXPECT_EQ(project.getChannel(2).settings()->volume(), 100);
    EXPECT_EQ(project.getChannel(0).settings()->volume(), 60);
    stack.undo();
    EXPECT_EQ(project.getChannel(0).settings()->volume(), 100);
    // Volume edits ask for no refresh, neither when pushed nor when undone.
    EXPECT_EQ(host.updates, 0);
}

TEST_F(ChannelCommandsTest, PitchRangeAndOctaveOffsetFollowTheChannelsCurrentSettings)
{
    makeChannels(1);
    // Read from the project and not written as a number, so the test holds for whatever default
    // range the settings have.
    const int range = project.getChannel(0).settings()->pitchRange();
    stack.push(new SetChannelPitchRangeCommand(&host, project.getChannel(0), range + 5));
    stack.push(new SetChannelOctaveOffsetCommand(&host, project.getChannel(0), -2));
    EXPECT_EQ(project.getChannel(0).settings()->pitchRange(), range + 5);
    EXPECT_EQ(project.getChannel(0).settings()->octaveOffset(), -2);
    stack.undo();
    stack.undo();
    EXPECT_EQ(project.getChannel(0).settings()->pitchRange(), range);
    EXPECT_EQ(project.getChannel(0).settings()->octaveOffset(), 0);
}

TEST_F(ChannelCommandsTest, CommandsDestroyedWhileHoldingChannelPartsFreeThem)
{
    // Run under AddressSanitizer: the stack is cleared while a deletion holds tracks, an undone add holds
    // a channel, and a type change holds settings changes.
    makeChannels(3);
    // Gives the type change below a settings change to take out of the track and hold.
    track(0, 2)->addSettingsChange(0.0f, project.getChannel(2).settings()->copy());
    stack.push(new SetChannelTypeCommand(&host, project.getChannel(2), Channel::SSG));
    stack.push(new DeleteChannelCommand(&host, project.getChannel(0), 0));
    // Clearing destroys the commands without undoing them: the deleted channel's parts are freed
    // and the project stays at two channels.
    stack.clear();
    stack.push(new AddChannelCommand(&host));
    // The added channel has index 2, as two were left. The note makes sure that the undone add
    // holds a track with content when it is destroyed.
    track(0, 2)->addItem(0.0f, Note(1, 1.0f, 100));
    stack.undo();
    stack.clear();
    // Three channels less the deleted one; the added one was undone before the stack was cleared.
    EXPECT_EQ(project.channelCount(), 2);
}

} // namespace

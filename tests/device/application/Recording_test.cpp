/*
 * Drives an Application through record(), key and pitch events, then compares the stored notes and
 * pitch changes with exact values. SetUp() builds a new application with one channel for each
 * test, and the test moves time itself by setting clockMs before an event. Times are stored in
 * beats, so at tempo 120 a step of 500 ms is one beat. Recorded objects are released either
 * through TakenRecording, which takes them over and deletes them, or by the application when the
 * next take begins.
 */
#include "support/AppTest.h"

#include "device/Vellophone_Emu.h"
#include "model/ChannelSettings.h"
#include "model/Track.h"

namespace {

// The window hands the recorded objects to an edit command, which then owns them.
struct TakenRecording {
    QList<Track::Item*> items;
    QList<Track::PitchChange*> pitchChanges;

    // The initializers copy both lists before the body runs, so the pointers are in hand when
    // clearRecording() empties the recording. In the reverse order the copies would be empty and
    // nothing would delete the objects.
    explicit TakenRecording(Application& application)
        : items(application.recording().items())
        , pitchChanges(application.recording().pitchChanges())
    {
        application.clearRecording();
    }
    ~TakenRecording()
    {
        qDeleteAll(items);
        qDeleteAll(pitchChanges);
    }
};

// Time and duration are in beats, not milliseconds.
struct RecordedNote {
    float time;
    int key;
    float duration;
    int velocity;
};

// Compares by index, so the expected notes must stand in stored order. A failed size check returns
// before an index can run past the shorter list, but it leaves only this function: the calling
// test goes on.
void expectNotes(const Track& track, const std::vector<RecordedNote>& expected)
{
    ASSERT_EQ(track.items().size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Track::Item* item = track.items()[qsizetype(i)];
        EXPECT_FLOAT_EQ(item->time(), expected[i].time);
        EXPECT_EQ(item->note().key(), expected[i].key);
        EXPECT_FLOAT_EQ(item->note().duration(), expected[i].duration);
        EXPECT_EQ(item->note().velocity(), expected[i].velocity);
    }
}

// Keeps a pointer to the channel inside the project, so it is valid only as long as the
// application built in SetUp().
class RecordingTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        makeApp();
        app->project().addChannel();
        channel = &app->project().getChannel(0);
    }
    // Null when the device is not a single emulator, so tests assert it before use.
    Vellophone_Emu* device() const { return qobject_cast<Vellophone_Emu*>(app->vellophone()); }

    Channel* channel = nullptr;
};

} // namespace

// Without playback the record clock sets the times: 2 beats a second at tempo 120.
TEST_F(RecordingTest, WithoutPlaybackTheRecordClockPlacesTheNote)
{
    app->record();
    app->clockMs = 1000;
    app->keyOn(*channel, 60, 90);
    app->clockMs = 1500;
    app->keyOff(*channel, 60);

    // Pressed at 1000 ms, which is beat 2, and held for 500 ms, which is 1 beat.
    expectNotes(app->recording(), {{2.0f, 60, 1.0f, 90}});
    TakenRecording taken(*app);
}

TEST_F(RecordingTest, TheRecordClockFollowsTheTempo)
{
    // Tempo 90 gives 1.5 beats a second: 2000 ms is beat 3, and the further 1000 ms until the
    // release is 1.5 beats.
    app->project().setTempo(90);
    app->record();
    app->clockMs = 2000;
    EXPECT_FLOAT_EQ(app->position(), 3.0f);
    app->keyOn(*channel, 64, 100);
    app->clockMs = 3000;
    app->keyOff(*channel, 64);
    expectNotes(app->recording(), {{3.0f, 64, 1.5f, 100}});
    TakenRecording taken(*app);
}

TEST_F(RecordingTest, ADisabledChannelIsRecordedButNotSounded)
{
    ASSERT_NE(device(), nullptr);
    channel->setEnabled(false);
    app->record();
    app->clockMs = 500;
    app->keyOn(*channel, 67, 80);
    EXPECT_TRUE(device()->heldKeys().isEmpty());
    app->clockMs = 1000;
    app->keyOff(*channel, 67);
    expectNotes(app->recording(), {{1.0f, 67, 1.0f, 80}});

    // The counter-check: the same key on the enabled channel does reach the device, so the empty
    // list above came from the disabled channel. This second note comes after the comparison and
    // is only cleaned up.
    channel->setEnabled(true);
    app->keyOn(*channel, 67, 80);
    EXPECT_EQ(device()->heldKeys(), QList<int>{67});
    app->keyOff(*channel, 67);
    TakenRecording taken(*app);
}

TEST_F(RecordingTest, KeysPressedBeforeRecordingAreNotWritten)
{
    app->keyOn(*channel, 60, 100);
    app->record();
    app->clockMs = 500;
    // The release falls inside the recording, but without a press recorded there it has no start
    // to make a note from.
    app->keyOff(*channel, 60);
    EXPECT_TRUE(app->recording().items().isEmpty());
}

TEST_F(RecordingTest, AKeyPressedTwiceMakesOneNoteFromTheSecondPress)
{
    app->record();
    app->clockMs = 500;
    app->keyOn(*channel, 60, 70);
    app->clockMs = 1000;
    // The second press restarts the note at beat 2 with velocity 100. The release at 2000 ms is
    // beat 4, so the length is 2, and the press at beat 1 with velocity 70 leaves nothing behind.
    app->keyOn(*channel, 60, 100);
    app->clockMs = 2000;
    app->keyOff(*channel, 60);
    expectNotes(app->recording(), {{2.0f, 60, 2.0f, 100}});
    TakenRecording taken(*app);
}

// What a keyboard may send beyond the model's ranges.
TEST_F(RecordingTest, KeysAndVelocitiesOutsideTheirRanges)
{
    app->record();
    // Velocity 127 is expected back as 100, while keys 128 and -1 are expected to leave neither a
    // note nor a held key.
    app->keyOn(*channel, 60, 127);
    app->keyOn(*channel, 128, 100);
    app->keyOn(*channel, -1, 100);
    app->clockMs = 500;
    // A note on with velocity 0 is a note off.
    app->keyOn(*channel, 60, 0);
    app->keyOff(*channel, 128);
    app->keyOff(*channel, -1);
    app->midiSync();
    expectNotes(app->recording(), {{0.0f, 60, 1.0f, 100}});
    ASSERT_NE(device(), nullptr);
    EXPECT_TRUE(device()->heldKeys().isEmpty());
    TakenRecording taken(*app);
}

TEST_F(RecordingTest, OverlappingKeysEachBecomeANote)
{
    app->record();
    app->keyOn(*channel, 60, 100);
    app->clockMs = 250;
    app->keyOn(*channel, 64, 50);
    app->clockMs = 500;
    app->keyOff(*channel, 60);
    app->clockMs = 1000;
    app->keyOff(*channel, 64);
    // At two beats a second key 64 starts at 250 ms, beat 0.5, and lasts 750 ms, which is 1.5
    // beats.
    expectNotes(app->recording(), {{0.0f, 60, 1.0f, 100}, {0.5f, 64, 1.5f, 50}});
    TakenRecording taken(*app);
}

TEST_F(RecordingTest, PitchChangesAreStoredAtThePositionWhateverTheChannel)
{
    app->record();
    app->clockMs = 750;
    // The two calls differ in their first and last arguments as well, yet the stored pitch is the
    // second argument unscaled. 750 ms is beat 1.5.
    app->pitchChange(5, -0.25f, 2);
    app->clockMs = 1000;
    app->pitchChange(0, 1.0f, 12);
    const QList<Track::PitchChange*>& changes = app->recording().pitchChanges();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_FLOAT_EQ(changes[0]->time(), 1.5f);
    EXPECT_FLOAT_EQ(changes[0]->pitch(), -0.25f);
    EXPECT_FLOAT_EQ(changes[1]->time(), 2.0f);
    EXPECT_FLOAT_EQ(changes[1]->pitch(), 1.0f);
    TakenRecording taken(*app);
}

TEST_F(RecordingTest, StopEndsRecordingAndDropsHeldKeys)
{
    app->record();
    app->keyOn(*channel, 60, 100);
    app->clockMs = 500;
    app->keyOn(*channel, 62, 100);
    app->keyOff(*channel, 60);
    // Key 60 was released before the stop and is kept as a note. Key 62 is still down, so its
    // later release must add nothing, and neither must the pitch change.
    app->stop();
    app->clockMs = 1000;
    app->keyOff(*channel, 62);
    app->pitchChange(0, 0.5f, 2);
    expectNotes(app->recording(), {{0.0f, 60, 1.0f, 100}});
    EXPECT_TRUE(app->recording().pitchChanges().isEmpty());
    // The clock no longer drives the position.
    EXPECT_EQ(app->position(), 0.0f);
    TakenRecording taken(*app);
}

TEST_F(RecordingTest, ClearingHandsOverWithoutDeleting)
{
    app->record();
    app->keyOn(*channel, 60, 100);
    app->clockMs = 500;
    app->keyOff(*channel, 60);
    app->pitchChange(0, 0.5f, 2);
    // Taken before the checks, so that they see the emptied recording and the handed-over objects
    // side by side.
    TakenRecording taken(*app);
    EXPECT_TRUE(app->recording().items().isEmpty());
    EXPECT_TRUE(app->recording().pitchChanges().isEmpty());
    // The objects are still whole (ASan would object to a use after free).
    ASSERT_EQ(taken.items.size(), 1);
    EXPECT_EQ(taken.items[0]->note().key(), 60);
    ASSERT_EQ(taken.pitchChanges.size(), 1);
    EXPECT_FLOAT_EQ(taken.pitchChanges[0]->pitch(), 0.5f);
}

TEST_F(RecordingTest, ANewRecordingStartsEmptyAtZero)
{
    app->record();
    app->keyOn(*channel, 60, 100);
    app->clockMs = 500;
    app->keyOff(*channel, 60);
    app->keyOn(*channel, 61, 100);
    TakenRecording taken(*app);

    // The clock belongs to the test and record() does not reset it, so it goes back to 0 by hand
    // for the new take.
    app->clockMs = 0;
    app->record();
    EXPECT_TRUE(app->recording().items().isEmpty());
    EXPECT_EQ(app->position(), 0.0f);
    // Key 61 was held across the new record(): its press belongs to the old take.
    app->keyOff(*channel, 61);
    EXPECT_TRUE(app->recording().items().isEmpty());
}

// The window takes a recording only when it holds notes; pitch changes alone stay with the application,
// which still owns them when the next take begins (LeakSanitizer reports them otherwise).
TEST_F(RecordingTest, ATakeNobodyTookIsFreedByTheNextRecord)
{
    app->record();
    app->pitchChange(0, 0.5f, 2);
    app->stop();
    // empty() looks at notes only: it holds here although one pitch change is stored.
    ASSERT_TRUE(app->recording().empty());
    ASSERT_EQ(app->recording().pitchChanges().size(), 1);
    app->record();
    EXPECT_TRUE(app->recording().pitchChanges().isEmpty());
}

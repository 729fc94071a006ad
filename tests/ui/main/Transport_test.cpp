// What Play starts, by the window in front and the state of the transport: the loop of a piano roll or of
// the playlist, the song or pattern from the play position, or the paused song where it stopped; the same
// for the recording that the count-off starts with two devices; and live keys let go wherever they show.
#include "WindowTest.h"

#include "device/Vellophone.h"
#include "model/Pattern.h"
#include "model/Track.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/pianoroll/PianoRollKeysWidget.h"
#include "ui/pianoroll/PianoRollWidget.h"
#include "ui/playlist/PlaylistWidget.h"
#include "ui/timeline/GanttHeaderWidget.h"
#include "ui/timeline/GanttWidget.h"
#include "ui/transport/TopWidget.h"

#include <QMdiSubWindow>
#include <QTest>

#include <memory>

namespace {

// The windows a test brings to the front before Play.
enum class Front { RollWithLoop, RollWithoutLoop, PlaylistWithLoop, PlaylistWithoutLoop, Rack, Nothing };
enum class State { Stopped, Paused, Playing };

// Where things start, in beats. The roll's loop is dragged over beats 2 to 4 of the pattern, the
// playlist's over beats 4 to 8 of the song; a plain play starts at the play position, set to 8.
constexpr float kRollLoopStart = 2.0f;
constexpr float kPlaylistLoopStart = 4.0f;
constexpr float kPlayPosition = 8.0f;
// Half a second at the template's 120 beats per minute: one beat.
constexpr int kOneBeatFrames = 22050;
// What is pumped after a start before the position is read: a fifth of a beat.
constexpr int kReadFrames = 4410;
constexpr float kSlack = 0.6f;

class TransportTest : public WindowTest
{
protected:
    // A 16-beat pattern on channel 0, placed at the start of the song; a roll of channel 0 with a loop,
    // one of channel 1 without, and the playlist with a loop.
    void openWindows()
    {
        shownWindow();
        project().setPlayMode(Project::PATTERN);
        project().getPattern(0)->getTrack(0)->addItem(0.0f, Note(60, 16.0f, 100));
        if (project().playlist().items().isEmpty())
            project().playlist().addItem(0.0f, 0);
        window().doUpdate();

        looped = openRoll(0);
        ASSERT_NE(looped, nullptr);
        dragOnRuler(looped->ganttWidget()->headerWidget(), 2 * kRollBeat + 3, 4 * kRollBeat + 3);
        ASSERT_TRUE(looped->hasLoop());
        ASSERT_FLOAT_EQ(looped->loopStart(), kRollLoopStart);
        unlooped = openRoll(1);
        ASSERT_NE(unlooped, nullptr);
        ASSERT_FALSE(unlooped->hasLoop());

        project().setPlayMode(Project::SONG);
        window().showPlaylistWindow();
        playlist = qobject_cast<PlaylistWidget*>(window().area()->activeSubWindow()->widget());
        ASSERT_NE(playlist, nullptr);
        dragOnRuler(playlist->ganttWidget()->headerWidget(), 4 * kPlaylistBeat + 2, 8 * kPlaylistBeat + 2);
        ASSERT_TRUE(playlist->hasLoop());
        ASSERT_FLOAT_EQ(playlist->loopStart(), kPlaylistLoopStart);
        window().showChannelsWindow();
        rack = window().area()->activeSubWindow();
        ASSERT_NE(window().channelRack(), nullptr);
    }

    PianoRollWidget* openRoll(int channel)
    {
        window().pianoRollTriggered(channel, true);
        QMdiSubWindow* active = window().area()->activeSubWindow();
        return active ? qobject_cast<PianoRollWidget*>(active->widget()) : nullptr;
    }

    static void dragOnRuler(GanttHeaderWidget* ruler, int fromX, int toX)
    {
        QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(fromX, 6));
        QTest::mouseMove(ruler, QPoint((fromX + toX) / 2, 6));
        QTest::mouseMove(ruler, QPoint(toX, 6));
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(toX, 6));
    }

    void bringToFront(Front front)
    {
        MdiArea* area = window().area();
        switch (front) {
        case Front::RollWithLoop:
            area->setActiveSubWindow(subWindowOf(looped));
            break;
        case Front::RollWithoutLoop:
            area->setActiveSubWindow(subWindowOf(unlooped));
            break;
        case Front::PlaylistWithLoop:
        case Front::PlaylistWithoutLoop:
            area->setActiveSubWindow(subWindowOf(playlist));
            break;
        case Front::Rack:
            area->setActiveSubWindow(rack);
            break;
        case Front::Nothing:
            area->setActiveSubWindow(nullptr);
            break;
        }
        QCoreApplication::processEvents();
    }

    // A press on the playlist's ruler without a drag takes its loop away; a drag sets it again.
    void setPlaylistLoop(bool on)
    {
        GanttHeaderWidget* ruler = playlist->ganttWidget()->headerWidget();
        if (on) {
            dragOnRuler(ruler, 4 * kPlaylistBeat + 2, 8 * kPlaylistBeat + 2);
        } else {
            QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(2, 6));
            QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(2, 6));
        }
        ASSERT_EQ(playlist->hasLoop(), on);
    }

    // Leaves the transport stopped at the play position, or playing (or paused) a beat past it; returns
    // the position then.
    float enter(State state)
    {
        window().stop();
        app->setPosition(kPlayPosition);
        if (state == State::Stopped)
            return app->position();
        app->play();
        app->waitForWorkers();
        EXPECT_TRUE(app->vellophone()->isPlaying());
        pump(kOneBeatFrames);
        if (state == State::Paused) {
            window().pause();
            EXPECT_TRUE(app->paused());
        }
        return app->position();
    }

    // The position a short while after the start, once the play request reached the device.
    float startedAt()
    {
        app->waitForWorkers();
        EXPECT_TRUE(app->vellophone()->isPlaying());
        pump(kReadFrames);
        return app->position();
    }

    static constexpr int kRollBeat = 64;
    static constexpr int kPlaylistBeat = 24;
    PianoRollWidget* looped = nullptr;
    PianoRollWidget* unlooped = nullptr;
    PlaylistWidget* playlist = nullptr;
    QMdiSubWindow* rack = nullptr;
};

const char* frontName(Front front)
{
    static const char* const names[] = {"roll with a loop", "roll without a loop", "playlist with a loop",
                                        "playlist without a loop", "rack", "nothing"};
    return names[int(front)];
}

TEST_F(TransportTest, PlayStartsWhatTheWindowInFrontShowsAndAPausedSongResumes)
{
    openWindows();
    // The start of a play that is not a resume, by the window in front; -1 is the play position.
    struct Case {
        Front front;
        Project::PlayMode mode;
        float loopStart;
    };
    const Case cases[] = {
        {Front::RollWithLoop, Project::PATTERN, kRollLoopStart},
        {Front::RollWithLoop, Project::SONG, kRollLoopStart},
        // A roll without a loop plays plainly even in song mode with a looped playlist.
        {Front::RollWithoutLoop, Project::SONG, -1.0f},
        {Front::PlaylistWithLoop, Project::SONG, kPlaylistLoopStart},
        {Front::PlaylistWithLoop, Project::PATTERN, -1.0f},
        {Front::PlaylistWithoutLoop, Project::SONG, -1.0f},
        {Front::Rack, Project::SONG, -1.0f},
        {Front::Nothing, Project::SONG, -1.0f},
    };
    const State states[] = {State::Stopped, State::Paused, State::Playing};
    for (const Case& c : cases) {
        setPlaylistLoop(c.front != Front::PlaylistWithoutLoop);
        project().setPlayMode(c.mode);
        for (State state : states) {
            SCOPED_TRACE(testing::Message() << frontName(c.front) << ", " << (c.mode == Project::SONG ? "song" : "pattern")
                                            << " mode, " << int(state));
            const float before = enter(state);
            bringToFront(c.front);
            window().play(false);
            const float started = startedAt();
            // A paused song goes on where it stopped, whatever is in front.
            const float expected = state == State::Paused ? before : c.loopStart >= 0.0f ? c.loopStart : before;
            EXPECT_GE(started, expected - 0.01f);
            EXPECT_LT(started, expected + kSlack);
            EXPECT_FALSE(app->paused());
            // With nothing in front, the rack is opened to the front, as live keys find it.
            if (c.front == Front::Nothing && state != State::Paused) {
                EXPECT_EQ(window().area()->activeSubWindow(), rack);
            }
        }
    }
    window().stop();
}

class TwoDeviceTransportTest : public TransportTest
{
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        store().setValue(Vellophone_Studio::NumberOfVellophonesKey, 2);
    }

    // Record and Play, as the transport asks; returns once the count-off has started the recording.
    void recordAndPlay()
    {
        window().play(true);
        ASSERT_TRUE(waitFor([&] { return window().topWidget()->statusMessage() == QStringLiteral("1"); }));
        ASSERT_TRUE(waitFor([&] { return window().topWidget()->statusMessage() == QStringLiteral("Ready."); }));
    }
};

TEST_F(TwoDeviceTransportTest, TheCountOffStartsWhatTheWindowInFrontShows)
{
    openWindows();
    // A roll with a loop over pattern 2. Its track is taken out during the count-off below, which leaves
    // its pattern without tracks until the next full update closes the roll.
    project().setFrontPattern(1);
    PianoRollWidget* empty = openRoll(2);
    ASSERT_NE(empty, nullptr);
    dragOnRuler(empty->ganttWidget()->headerWidget(), 2 * kRollBeat + 3, 4 * kRollBeat + 3);
    ASSERT_TRUE(empty->hasLoop());
    project().setFrontPattern(0);

    enum Start { Plain = -1, Nothing = -2, Resume = -3 };
    struct Case {
        const char* what;
        Front front;
        Project::PlayMode mode;
        // The start in beats, or one of Start.
        float start;
    };
    const Case cases[] = {
        {"the playlist's loop", Front::PlaylistWithLoop, Project::SONG, kPlaylistLoopStart},
        {"the song", Front::PlaylistWithoutLoop, Project::SONG, Plain},
        {"the roll's loop", Front::RollWithLoop, Project::PATTERN, kRollLoopStart},
        {"a roll without a loop: the pattern", Front::RollWithoutLoop, Project::PATTERN, Plain},
        {"a roll's loop in song mode is not used", Front::RollWithLoop, Project::SONG, Plain},
        {"a roll over a pattern without tracks", Front::Nothing, Project::PATTERN, Nothing},
        {"a paused song resumes", Front::RollWithLoop, Project::PATTERN, Resume},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setPlaylistLoop(c.front != Front::PlaylistWithoutLoop);
        project().setPlayMode(c.mode);
        const float before = enter(c.start == Resume ? State::Paused : State::Stopped);
        std::unique_ptr<Track> taken;
        if (c.start == Nothing) {
            window().area()->setActiveSubWindow(subWindowOf(empty));
            ASSERT_EQ(window().area()->activeSubWindow(), subWindowOf(empty));
            taken.reset(empty->pattern()->takeTrack(2));
            ASSERT_TRUE(empty->pattern()->tracks().isEmpty());
        } else {
            bringToFront(c.front);
        }
        recordAndPlay();
        if (taken)
            empty->pattern()->setTrack(2, taken.release());
        app->waitForWorkers();
        if (c.start == Nothing) {
            EXPECT_FALSE(app->vellophone()->isPlaying());
        } else {
            const float started = startedAt();
            if (c.start == Plain) {
                // The song or pattern from the position the recording starts at, not from a loop.
                EXPECT_TRUE(started < kRollLoopStart || started >= kRollLoopStart + kSlack);
                EXPECT_TRUE(started < kPlaylistLoopStart || started >= kPlaylistLoopStart + kSlack);
            } else {
                const float expected = c.start == Resume ? before : c.start;
                EXPECT_GE(started, expected - 0.01f);
                EXPECT_LT(started, expected + kSlack);
            }
        }
        window().stop();
    }
}

TEST_F(TransportTest, AKeyGoesOffInEveryRollThatShowsItHeld)
{
    openWindows();
    bringToFront(Front::RollWithLoop);
    app->record();
    window().keyOn(64, 90);
    EXPECT_TRUE(looped->keysWidget()->pressedKeys().contains(64));
    // The other roll comes to the front while the key is down.
    bringToFront(Front::RollWithoutLoop);
    window().keyOff(64);
    EXPECT_FALSE(looped->keysWidget()->pressedKeys().contains(64));
    EXPECT_FALSE(unlooped->keysWidget()->pressedKeys().contains(64));
    ASSERT_EQ(app->recording().items().size(), 1);
    EXPECT_EQ(app->recording().items().first()->note().key(), 64);
    app->stop();
}

} // namespace

#include "support/AppTest.h"

#include "device/PumpedAudioBackend.h"
#include "device/Vellophone_Emu.h"
#include "device/Vellophone_Standin.h"
#include "model/Pattern.h"
#include "model/Track.h"

#include <QSignalSpy>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace Vellophone_Studio;

namespace {

constexpr int kSamplesPerBeatAt120 = 22050;

class PlayTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // 100 buffers a second: the pumps below stay whole buffers.
        store().setValue(AudioBufferSizeKey, 441);
        makeApp();
        fillSixteenBeatSong(app->project());
        // Counted on the GUI thread, as the window gets them.
        QObject::connect(app.get(), &Application::compileStarted, app.get(), [this] { ++compilesStarted; });
        QObject::connect(app.get(), &Application::compileFinished, app.get(), [this] { ++compilesFinished; });
    }
    // Lets every worker finish and the queued signals arrive.
    void settle()
    {
        app->waitForWorkers();
        QCoreApplication::processEvents();
    }

    // A new stream begins with the halves rendered before it, which the first callback gives back
    // unheard (and uncounted). The position after that first buffer.
    uint32_t primedPosition()
    {
        pump(441);
        return app->vellophone()->position();
    }

    int compilesStarted = 0;
    int compilesFinished = 0;
};

} // namespace

TEST_F(PlayTest, APatternRangeStartsAtItsOffset)
{
    Pattern* pattern = app->project().getPattern(0);
    app->play(*pattern, 4.0f, 8.0f);
    settle();

    EXPECT_EQ(compilesStarted, 1);
    EXPECT_EQ(compilesFinished, 1);
    ASSERT_TRUE(app->isPlaying());
    EXPECT_EQ(app->vellophone()->position(), 88200u);
    EXPECT_FLOAT_EQ(app->position(), 4.0f);

    // The range loops over its own 4 beats (88,200 samples) and positions count from 4 beats.
    const uint32_t first = primedPosition();
    const auto folded = [first](uint32_t played) { return 88200u + (first - 88200u + played) % 88200u; };
    pump(44100);
    EXPECT_EQ(app->vellophone()->position(), folded(44100));
    pump(66150);
    EXPECT_EQ(app->vellophone()->position(), folded(110250));
    EXPECT_FLOAT_EQ(app->position(), float(folded(110250)) / kSamplesPerBeatAt120);
}

TEST_F(PlayTest, ASongRangeStartsAtItsOffset)
{
    app->project().setPlayMode(Project::SONG);
    app->play(20.0f, 24.0f);
    settle();
    ASSERT_TRUE(app->isPlaying());
    EXPECT_EQ(app->vellophone()->position(), uint32_t(20 * kSamplesPerBeatAt120));
    EXPECT_FLOAT_EQ(app->position(), 20.0f);
}

TEST_F(PlayTest, PlayStartsFromTheSeekedPosition)
{
    app->setPosition(8.0f);
    EXPECT_FLOAT_EQ(app->position(), 8.0f);
    app->play();
    settle();
    ASSERT_TRUE(app->isPlaying());
    // Skipped to 176,400 samples and counting from there.
    EXPECT_EQ(app->vellophone()->position(), 176400u);
    const uint32_t first = primedPosition();
    pump(22050);
    EXPECT_EQ(app->vellophone()->position(), first + 22050);
}

// Play compiles the front pattern (16 beats = 8 s, looping) in pattern mode and the playlist (the pattern
// twice, 16 s) in song mode.
TEST_F(PlayTest, ThePlayModeChoosesWhatIsCompiled)
{
    struct ModeCase {
        Project::PlayMode mode;
        uint32_t afterEightSeconds;
    };
    const ModeCase cases[] = {{Project::PATTERN, 0}, {Project::SONG, 352800}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        app->stop();
        app->project().setPlayMode(c.mode);
        app->play();
        settle();
        ASSERT_TRUE(app->isPlaying());
        const uint32_t first = primedPosition();
        pump(44100 * 8);
        EXPECT_EQ(app->vellophone()->position(), first + c.afterEightSeconds);
    }
}

// The window hears of a compile through queued signals: they are emitted on the worker's thread.
TEST_F(PlayTest, CompileSignalsComeFromTheWorker)
{
    std::atomic<bool> onWorker{false};
    QObject::connect(
        app.get(), &Application::compileStarted, app.get(),
        [&onWorker, gui = QThread::currentThread()] { onWorker = QThread::currentThread() != gui; },
        Qt::DirectConnection);
    app->play();
    settle();
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(compilesStarted, 1);
    EXPECT_EQ(compilesFinished, 1);
}

TEST_F(PlayTest, ResumeAfterPauseCompilesNothing)
{
    app->play();
    settle();
    ASSERT_EQ(compilesStarted, 1);
    const uint32_t first = primedPosition();
    pump(22050);
    app->pause();
    EXPECT_TRUE(app->paused());
    EXPECT_FALSE(app->isPlaying());
    const float pausedAt = app->position();
    EXPECT_FLOAT_EQ(pausedAt, float(first + 22050) / kSamplesPerBeatAt120);
    pump(44100);
    EXPECT_FLOAT_EQ(app->position(), pausedAt);

    app->play();
    EXPECT_FALSE(app->paused());
    EXPECT_TRUE(app->isPlaying());
    settle();
    EXPECT_EQ(compilesStarted, 1);
    pump(22050);
    EXPECT_FLOAT_EQ(app->position(), pausedAt + 1.0f);
}

// Gaps in the sound while playing are said on standard error when playing pauses or stops (also by itself at
// the end), each counted once; those before playing started are not.
TEST_F(PlayTest, GapsInTheSoundAreReportedWhenPlayingPausesOrStops)
{
    const char* line = "Audio output: the sound ran out %d times while playing; it was heard with gaps\n";
    output()->addUnderruns(5);
    struct Step {
        const char* name;
        std::function<void()> start;
        long underruns;
        std::function<void()> end;
        int reported; // 0: nothing said
    };
    const Step steps[] = {
        {"play, two gaps, pause", [this] { app->play(); }, 2, [this] { app->pause(); }, 2},
        {"resume, no gap, stop", [this] { app->play(); }, 0, [this] { app->stop(); }, 0},
        {"a range, one gap, stop", [this] { app->play(0.0f, 4.0f); }, 1, [this] { app->stop(); }, 1},
        {"a pattern range, three gaps, pause", [this] { app->play(*app->project().getPattern(0), 0.0f, 4.0f); }, 3,
         [this] { app->pause(); }, 3},
        {"played again while playing, a gap before and after, stop",
         [this] {
             app->play(0.0f, 8.0f);
             settle();
             pump(4410);
             output()->addUnderruns(1);
             app->play(0.0f, 8.0f);
         },
         1, [this] { app->stop(); }, 2},
        {"the song (16 s) played to its end, one gap",
         [this] {
             app->project().setPlayMode(Project::SONG);
             app->play();
         },
         1,
         [this] {
             QSignalSpy ended(app.get(), &Application::stopped);
             pump(44100 * 17);
             ASSERT_TRUE(!ended.isEmpty() || ended.wait(10000));
             EXPECT_FALSE(app->isPlaying());
         },
         1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.start();
        settle();
        ASSERT_TRUE(app->isPlaying());
        pump(4410);
        output()->addUnderruns(step.underruns);
        testing::internal::CaptureStderr();
        step.end();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, step.reported ? QString::asprintf(line, step.reported).toStdString() : std::string());
    }
    // Stopped: nothing plays, so a later gap and a second stop say nothing.
    output()->addUnderruns(4);
    testing::internal::CaptureStderr();
    app->stop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string());
}

TEST_F(PlayTest, RangeRequestsIgnoreThePause)
{
    app->play();
    settle();
    app->pause();
    app->play(*app->project().getPattern(0), 0.0f, 4.0f);
    settle();
    EXPECT_EQ(compilesStarted, 2);
    EXPECT_TRUE(app->isPlaying());
    // The range request leaves the paused flag as it was.
    EXPECT_TRUE(app->paused());
}

TEST_F(PlayTest, StopReturnsToTheStart)
{
    app->play();
    settle();
    pump(44100);
    app->stop();
    EXPECT_FALSE(app->isPlaying());
    EXPECT_FALSE(app->paused());
    EXPECT_EQ(app->position(), 0.0f);
}

// What a worker compiled after a stop, a pause or a newer request never reaches the device.
TEST_F(PlayTest, AStaleCompileIsDropped)
{
    struct StaleCase {
        const char* name;
        std::function<void(::Application&)> interrupt;
        bool playing;
        float position;
    };
    const StaleCase cases[] = {
        {"stop", [](::Application& a) { a.stop(); }, false, 0.0f},
        {"pause", [](::Application& a) { a.pause(); }, false, 0.0f},
    };
    for (const StaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        app->stop();
        CompileGate gate(*app);
        app->play();
        gate.waitForWorker();
        c.interrupt(*app);
        gate.open();
        settle();
        EXPECT_EQ(app->isPlaying(), c.playing);
        EXPECT_FLOAT_EQ(app->position(), c.position);
    }
}

// A pause that cancels a compile has nothing to resume: the engine still holds the song stopped
// earlier, which a resume would play on from where it was left, with the position counting from 0.
TEST_F(PlayTest, PlayAfterAPauseThatCancelledTheCompileCompilesAgain)
{
    app->play();
    settle();
    pump(44100);
    app->stop();
    app->setPosition(8.0f);

    CompileGate gate(*app);
    app->play();
    gate.waitForWorker();
    app->pause();
    gate.open();
    settle();
    EXPECT_FALSE(app->paused());
    EXPECT_FALSE(app->isPlaying());

    app->play();
    settle();
    EXPECT_EQ(compilesStarted, 3);
    ASSERT_TRUE(app->isPlaying());
    EXPECT_FLOAT_EQ(app->position(), 8.0f);
}

// The media player shares the device: it may play an entry and stop it while the song is paused. What
// the engine then holds is the entry, so play starts the song again rather than resuming.
TEST_F(PlayTest, PlayResumesOnlyADeviceThatIsStillPaused)
{
    app->play();
    settle();
    pump(44100);
    app->pause();
    app->vellophone()->stop();

    app->play();
    settle();
    EXPECT_EQ(compilesStarted, 2);
    EXPECT_TRUE(app->isPlaying());
    EXPECT_FALSE(app->paused());
}

TEST_F(PlayTest, TheNewestOfSeveralRequestsWins)
{
    // The device for the hardware link announces every stream it is given.
    store().setValue(Vellophone1Key, VellophoneDirect);
    app->setupVellophone();
    ASSERT_NE(qobject_cast<Vellophone_Standin*>(app->vellophone()), nullptr);
    QSignalSpy uploads(app.get(), &Application::pcmUploadStarted);

    CompileGate gate(*app);
    app->play(*app->project().getPattern(0), 0.0f, 4.0f);
    gate.waitForWorker();
    app->play(*app->project().getPattern(0), 8.0f, 12.0f);
    gate.open();
    settle();

    // The first stream never reached the device.
    EXPECT_EQ(uploads.count(), 1);
    EXPECT_TRUE(app->isPlaying());
}

TEST_F(PlayTest, TheWorkerCompilesTheProjectAsItWasWhenPlayWasPressed)
{
    CompileGate gate(*app);
    app->play();
    gate.waitForWorker();
    // Edits made while the worker compiles: a slower tempo and no notes at all.
    app->project().setTempo(60);
    Track* track = app->project().getPattern(0)->getTrack(0);
    const QList<Track::Item*> items = track->items();
    track->removeItems(items);
    qDeleteAll(items);
    gate.open();
    settle();

    ASSERT_TRUE(app->isPlaying());
    // The stream is the 16 beats at tempo 120: 8 s, looping (at tempo 60 it would last 16 s).
    const uint32_t first = primedPosition();
    pump(44100 * 8);
    EXPECT_EQ(app->vellophone()->position(), first);
}

TEST_F(PlayTest, APatternOutsideTheProjectCanBePlayed)
{
    std::unique_ptr<Pattern> loose(app->project().getPattern(0)->copy());
    app->play(*loose, 0.0f, 4.0f);
    loose.reset();
    settle();
    EXPECT_TRUE(app->isPlaying());
    EXPECT_EQ(compilesFinished, 1);
}

TEST_F(PlayTest, TheMediaPlayerHidesThePositionUntilTheNextRequest)
{
    app->setPosition(2.0f);
    app->ignoreVLTime(true);
    EXPECT_EQ(app->position(), 0.0f);
    app->play();
    EXPECT_FLOAT_EQ(app->position(), 2.0f);
    settle();
    app->ignoreVLTime(true);
    app->play(*app->project().getPattern(0), 4.0f, 8.0f);
    EXPECT_NE(app->position(), 0.0f);
    settle();
}

// Recording along with a looping range: the key goes down near the end of the loop and comes up after
// the position went back to the start of the range.
TEST_F(PlayTest, AKeyHeldAcrossTheLoopKeepsItsLength)
{
    app->play(*app->project().getPattern(0), 4.0f, 8.0f);
    settle();
    primedPosition();
    pump(66150);
    app->record();
    const float pressedAt = app->position();
    ASSERT_GT(pressedAt, 6.9f);
    app->keyOn(app->project().getChannel(0), 60, 100);
    pump(44100);
    app->clockMs = 1000;
    ASSERT_LT(app->position(), pressedAt);
    app->keyOff(app->project().getChannel(0), 60);

    const QList<Track::Item*> items = app->recording().items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_FLOAT_EQ(items[0]->time(), pressedAt);
    EXPECT_FLOAT_EQ(items[0]->note().duration(), 2.0f);
    app->clearRecording();
    qDeleteAll(items);
}

// A paused song still owns the device: its voices would be taken from under it.
TEST_F(PlayTest, KeysWhileASongPlaysOrPausesAreNotSounded)
{
    auto* device = qobject_cast<Vellophone_Emu*>(app->vellophone());
    ASSERT_NE(device, nullptr);
    app->play();
    settle();
    app->keyOn(app->project().getChannel(0), 60, 100);
    app->midiSync();
    EXPECT_TRUE(device->heldKeys().isEmpty());
    app->pause();
    app->keyOn(app->project().getChannel(0), 60, 100);
    app->midiSync();
    EXPECT_TRUE(device->heldKeys().isEmpty());
    app->stop();
    app->keyOn(app->project().getChannel(0), 60, 100);
    app->midiSync();
    EXPECT_EQ(device->heldKeys(), QList<int>{60});
    app->keyOff(app->project().getChannel(0), 60);
    app->midiSync();
    EXPECT_TRUE(device->heldKeys().isEmpty());
}

TEST_F(PlayTest, ALiveKeySoundsAfterTheSync)
{
    const std::vector<short> before = pump(4096);
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](short s) { return s == 0; }));
    app->keyOn(app->project().getChannel(0), 69, 100);
    app->midiSync();
    const std::vector<short> after = pump(8192);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](short s) { return s != 0; }));
}

// What the compile could not play reaches the window before compileFinished, for its status line.
TEST_F(PlayTest, APlayReportsSilencedFMAndNotesWithoutAVoice)
{
    struct ReportCase {
        const char* name;
        std::vector<Channel::Type> extraChannels;
        QString report;
    };
    const QString silenced = QStringLiteral("FM channels are silent while the project has OPLL channels.");
    const ReportCase cases[] = {
        {"the sixteen-beat song", {}, QString()},
        {"FM beside a melody channel", {Channel::FM, Channel::MELODY}, silenced},
        // Tone notes at beat 0 on four channels: three voices.
        {"four tones at once", {Channel::TONE, Channel::TONE, Channel::TONE},
         QStringLiteral("1 notes had no free voice.")},
        {"both", {Channel::TONE, Channel::TONE, Channel::TONE, Channel::RHYTHM, Channel::FM},
         silenced + QStringLiteral(" 1 notes had no free voice.")},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        app->stop();
        while (app->project().channelCount() > 1)
            app->project().removeChannel(1);
        for (Channel::Type type : c.extraChannels) {
            app->project().addChannel();
            const int index = app->project().channelCount() - 1;
            app->project().getChannel(index).setType(type);
            app->project().getPattern(0)->getTrack(index)->addItem(0.0f, Note(60, 0.5f, 100));
        }
        QStringList reports;
        QMetaObject::Connection connection = QObject::connect(
            app.get(), &Application::compileReport, app.get(), [&](const QString& text) { reports.append(text); });
        app->play();
        settle();
        QObject::disconnect(connection);
        EXPECT_EQ(reports, QStringList{c.report});
    }
}

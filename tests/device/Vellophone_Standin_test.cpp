#include "device/Vellophone_Standin.h"
#include "model/Project.h"
#include "model/Track.h"
#include "model/Pattern.h"
#include "device/support/DeviceTestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using Vellophone_Studio::VellophoneApexPreset;

namespace {

// A VGM header alone: total and loop sample counts are all the stand-in reads.
QByteArray header(uint32_t totalSamples, uint32_t loopSamples)
{
    QByteArray vgm(0x80, '\0');
    vgm.replace(0, 4, "Vgm ");
    for (int i = 0; i < 4; ++i) {
        vgm[0x18 + i] = char((totalSamples >> (8 * i)) & 0xFF);
        vgm[0x20 + i] = char((loopSamples >> (8 * i)) & 0xFF);
    }
    return vgm;
}

// Whole samples of wall time that a timer has seen, rounded up: a bound for a clock that ran no longer.
uint32_t samplesElapsed(const QElapsedTimer& wall) { return uint32_t(wall.nsecsElapsed() / 22675) + 1; }

class StandinTest : public ::testing::Test
{
protected:
    void SetUp() override { project.setTempo(120); }
    // Positions run on a real clock, which runs on between the seek and the pause that freezes it: the
    // frozen position lies at expected plus at most the wall time of the two calls, however slow the
    // machine.
    void expectFrozenAt(float beats, uint32_t expected)
    {
        QElapsedTimer wall;
        wall.start();
        device.setPosition(beats);
        device.pause();
        const uint32_t ran = samplesElapsed(wall);
        const uint32_t position = device.position();
        EXPECT_GE(position, expected);
        EXPECT_LE(position, expected + ran);
    }

    // Before the device: its upload timer needs the event loop's thread.
    struct CoreApplication {
        CoreApplication() { ensureCoreApplication(); }
    } application;
    Project project;
    Vellophone_Standin device{project};
};

} // namespace

TEST_F(StandinTest, PlayingAStreamFoldsPositionsIntoItsLoop)
{
    device.play(header(441000, 176400), VellophoneApexPreset, 0, 0, false); // 10 s, looping over the last 4
    EXPECT_TRUE(device.isPlaying());
    struct FoldCase { float beats; uint32_t samples; };
    const FoldCase cases[] = {
        {4, 88200}, {16, 352800}, {20, 264600}, {24, 352800}, {30, 308700},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.beats);
        device.play();
        expectFrozenAt(c.beats, c.samples);
    }
    EXPECT_TRUE(device.isPaused());
    EXPECT_FALSE(device.isPlaying());
}

TEST_F(StandinTest, TheClockRunsWhilePlayingAndHoldsWhilePaused)
{
    // Started first, so the device's clock can have run no longer than this one.
    QElapsedTimer wall;
    wall.start();
    device.play(header(441000 * 6, 0), VellophoneApexPreset, 0, 0, false);
    ASSERT_TRUE(waitFor([&] { return device.position() >= 4410; }));
    device.pause();
    const uint32_t paused = device.position();
    EXPECT_LE(paused, samplesElapsed(wall));
    EXPECT_EQ(device.position(), paused);
    device.play();
    ASSERT_TRUE(waitFor([&] { return device.position() > paused; }));
}

TEST_F(StandinTest, AfterStopASeekFoldsIntoTheSongOrPatternLoop)
{
    project.addChannel();
    project.getPattern(0)->getTrack(0)->addItem(0, Note(60, 4, 100)); // a one-bar pattern: 4 beats
    project.playlist().addItem(0, 0);
    project.playlist().addItem(4, 0);
    project.playlist().setLoopOffset(4); // the song loops over its second bar
    device.play(header(88200, 0), VellophoneApexPreset, 0, 0, false);
    device.stop();

    project.setPlayMode(Project::SONG);
    expectFrozenAt(10, 88200u + 44100u); // beat 10 is beat 6 of the loop 4..8
    project.setPlayMode(Project::PATTERN);
    expectFrozenAt(10, 44100u); // beat 10 of a 4-beat pattern is its beat 2
}

TEST_F(StandinTest, StopEndsPlayAndSaysSo)
{
    QSignalSpy stopped(&device, &Vellophone::stopped);
    device.play(header(441000, 0), VellophoneApexPreset, 0, 0, false);
    device.setPosition(4);
    device.stop();
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_FALSE(device.isPlaying());
    EXPECT_FALSE(device.isPaused());
    EXPECT_EQ(device.position(), 0u);
}

TEST_F(StandinTest, AStreamTooShortForAHeaderIsTakenAsEmpty)
{
    device.play(QByteArray("Vgm"), VellophoneApexPreset, 0, 0, false);
    EXPECT_TRUE(device.isPlaying());
    expectFrozenAt(0, 0);
}

TEST_F(StandinTest, UploadsAreAnnouncedAndFinishAfterTheUploadTime)
{
    QSignalSpy started(&device, &Vellophone::pcmUploadStarted);
    QSignalSpy finished(&device, &Vellophone::pcmUploadFinished);
    QElapsedTimer wall;
    wall.start();
    device.play(header(44100, 0), VellophoneApexPreset, 0, 0, false);
    device.play();
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(finished.count(), 0);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }, 30000));
    EXPECT_GE(wall.elapsed(), Vellophone_Standin::kUploadMilliseconds);
}

TEST_F(StandinTest, PCMBlocksGoToTheSinkBetweenTheUploadSignals)
{
    std::vector<std::string> events;
    QObject::connect(&device, &Vellophone::pcmUploadStarted, [&] { events.push_back("started"); });
    QObject::connect(&device, &Vellophone::pcmUploadFinished, [&] { events.push_back("finished"); });
    device.uploadPCM(QByteArray("dropped"));
    device.setPCMSink([&](const QByteArray& data) { events.push_back("sink " + data.toStdString()); });
    device.uploadPCM(QByteArray("\x80\x81", 2));
    const std::vector<std::string> expected = {"started", "finished", "started", "sink \x80\x81", "finished"};
    EXPECT_EQ(events, expected);
}

TEST_F(StandinTest, LiveKeysChangeNothing)
{
    project.addChannel();
    device.keyOn(project, Channel::TONE, *project.getChannel(0).settings(), 60, 100);
    device.pitchBend(1, 2);
    device.keyOff(60);
    device.sync();
    EXPECT_FALSE(device.isPlaying());
    EXPECT_EQ(device.position(), 0u);
}

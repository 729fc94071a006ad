// A channel muted, soloed or turned while the song plays is heard at once, where the song has got to.
#include "support/AppTest.h"

#include "device/Vellophone.h"
#include "model/ChannelSettings.h"
#include "model/Pattern.h"
#include "model/Track.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>

using namespace Vellophone_Studio;

namespace {

constexpr int kSamplesPerBeatAt120 = 22050;

int loudest(const std::vector<short>& samples)
{
    int peak = 0;
    for (short s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

class LiveMixTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        store().setValue(AudioBufferSizeKey, 441);
        makeApp();
        // A held tone on channel 0 over the 16 beats of the pattern, so every stretch of the song sounds.
        app->project().addChannel();
        app->project().getPattern(0)->getTrack(0)->addItem(0.0f, Note(69, 16.0f, 100));
        app->project().playlist().addItem(0.0f, 0);
        QObject::connect(app.get(), &Application::compileStarted, app.get(), [this] { ++compilesStarted; });
    }
    // Lets every worker finish and the queued hand-overs arrive (a resume may queue one more compile).
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            app->waitForWorkers();
            QCoreApplication::processEvents();
        }
    }
    void startPlaying()
    {
        app->play();
        settle();
        ASSERT_TRUE(app->isPlaying());
        pump(441 * 3);
        ASSERT_GT(loudest(pump(4410)), 1000) << "the tone sounds";
    }
    Channel& channel() { return app->project().getChannel(0); }
    // The device's place in the song, in beats.
    float devicePosition() { return float(app->vellophone()->position()) / kSamplesPerBeatAt120; }

    int compilesStarted = 0;
};

} // namespace

TEST_F(LiveMixTest, AMutedChannelFallsSilentAndComesBackWithoutTheSongStartingOver)
{
    startPlaying();
    const float before = devicePosition();
    channel().setEnabled(false);
    app->followProject();
    settle();
    EXPECT_GE(devicePosition(), before) << "carried on, not started over";
    pump(441 * 3);
    EXPECT_LT(loudest(pump(4410)), 200) << "muted while playing";

    channel().setEnabled(true);
    app->followProject();
    settle();
    pump(441 * 3);
    EXPECT_GT(loudest(pump(4410)), 1000) << "unmuted while playing";
    EXPECT_TRUE(app->isPlaying());
    EXPECT_GT(devicePosition(), before);
    // The window's status line hears only of the play request itself.
    EXPECT_EQ(compilesStarted, 1);
}

TEST_F(LiveMixTest, AVolumeTurnedWhilePlayingIsHeard)
{
    startPlaying();
    const int full = loudest(pump(4410));
    channel().settings()->setVolume(25);
    app->followProject();
    settle();
    pump(441 * 3);
    const int turned = loudest(pump(4410));
    EXPECT_LT(turned, full * 2 / 3) << "full " << full << ", turned down " << turned;
    EXPECT_GT(turned, 0);
}

TEST_F(LiveMixTest, ALoopedRangeCarriesOnInsideTheRange)
{
    app->play(*app->project().getPattern(0), 4.0f, 8.0f);
    settle();
    ASSERT_TRUE(app->isPlaying());
    pump(441 * 20);
    const float before = devicePosition();
    ASSERT_GT(before, 4.0f);
    channel().setEnabled(false);
    app->followProject();
    settle();
    EXPECT_GE(devicePosition(), before);
    EXPECT_LT(devicePosition(), 8.0f);
    pump(441 * 3);
    EXPECT_LT(loudest(pump(4410)), 200);
}

TEST_F(LiveMixTest, NothingStartsForAChangeWhileStoppedOrPaused)
{
    channel().setEnabled(false);
    app->followProject();
    settle();
    EXPECT_FALSE(app->isPlaying());
    EXPECT_EQ(compilesStarted, 0);
    channel().setEnabled(true);
    app->followProject();

    startPlaying();
    app->stop();
    channel().setEnabled(false);
    app->followProject();
    settle();
    EXPECT_FALSE(app->isPlaying()) << "a change after stop plays nothing";
    EXPECT_EQ(compilesStarted, 1);
    channel().setEnabled(true);
    app->followProject();

    startPlaying();
    app->pause();
    channel().setEnabled(false);
    app->followProject();
    settle();
    EXPECT_FALSE(app->isPlaying());
    // What the pause kept is the old mix: play compiles the new one.
    const int compiles = compilesStarted;
    app->play();
    settle();
    EXPECT_EQ(compilesStarted, compiles + 1);
    pump(441 * 3);
    EXPECT_LT(loudest(pump(4410)), 200);
}

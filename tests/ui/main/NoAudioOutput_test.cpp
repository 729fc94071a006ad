// The window on a machine where the audio library finds nothing to play on: the status says that nothing
// can be heard at start, at Play and at every live key; Play starts no song and goes on offering Play.
#include "WindowTest.h"

#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"
#include "settings/VellophoneStudio.h"
#include "ui/transport/TopWidget.h"

#include <QPushButton>
#include <QTest>

#include <functional>

using namespace Vellophone_Studio;

namespace {

const QString kNothing = QStringLiteral("No audio output was found: nothing can be heard.");
const QString kKeys = QStringLiteral("No audio output was found: live keys cannot be heard.");

long message(int status, int data1, int data2)
{
    return long(status | (data1 << 8) | (data2 << 16));
}

class NoAudioOutputTest : public WindowTest
{
protected:
    void SetUp() override
    {
        AudioOutput<short>::setBackendFactory(
            [] { return std::make_unique<PumpedAudioBackend>(std::vector<std::string>{}, -1); });
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        PumpedAudioBackend::install();
    }

    QString status() { return window().topWidget()->statusMessage(); }
    // Clicks Play and lets any compile it started end; every status shown meanwhile.
    QStringList clickPlay()
    {
        QStringList seen;
        QObject context;
        QObject::connect(app.get(), &Application::compileStarted, &context, [&seen] { seen << "compile"; },
                         Qt::DirectConnection);
        QTest::mouseClick(transportButton("playButton"), Qt::LeftButton);
        app->waitForWorkers();
        QCoreApplication::processEvents();
        seen << status();
        return seen;
    }
};

} // namespace

TEST_F(NoAudioOutputTest, AtStartAndAtEveryPlayTheStatusSaysSoAndPlayStaysPlay)
{
    shownWindow();
    EXPECT_EQ(status(), kNothing);

    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        window().setStatusMessage(QStringLiteral("Template loaded."));
        EXPECT_EQ(clickPlay(), QStringList{kNothing}) << "a song was compiled for no output";
        EXPECT_FALSE(window().topWidget()->isPlaying());
        EXPECT_EQ(transportButton("playButton")->accessibleName(), "Play");
        EXPECT_FALSE(app->isPlaying());
        EXPECT_EQ(app->position(), 0.0f);
    }

    // OK in the settings, which finds no output either, says so again.
    window().setStatusMessage(QStringLiteral("Ready."));
    acceptSettings();
    EXPECT_EQ(status(), kNothing);
}

TEST_F(NoAudioOutputTest, EveryLiveKeySaysSoAgain)
{
    shownWindow();
    struct KeyCase {
        const char* name;
        std::function<void()> press;
    };
    const KeyCase cases[] = {
        {"a MIDI key", [this] { window().handleMIDIMessage(message(0x90, 60, 90)); }},
        {"an on-screen key", [this] { window().keyOnWithSync(62, 80); }},
        {"a drum pad", [this] { window().handleMIDIMessage(message(0x99, 0, 90)); }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        window().setStatusMessage(QStringLiteral("Ready."));
        c.press();
        EXPECT_EQ(status(), kNothing);
    }
}

TEST_F(NoAudioOutputTest, ARecordingCountsOffToTheNewsInsteadOfReady)
{
    shownWindow();
    transportButton("recordButton")->setChecked(true);
    QTest::mouseClick(transportButton("playButton"), Qt::LeftButton);
    // The take records against its own clock; only the keys are unheard.
    EXPECT_TRUE(waitFor([&] { return status() == kNothing; }));
    EXPECT_TRUE(window().topWidget()->isPlaying());
    QTest::mouseClick(transportButton("stopButton"), Qt::LeftButton);
}

// Songs on the hardware link play without an output; only the live keys, emulated, say that they cannot.
TEST_F(NoAudioOutputTest, ASongOnTheHardwareLinkStillPlays)
{
    {
        QSettings settings = store();
        settings.setValue(NumberOfVellophonesKey, 2);
        settings.setValue(Vellophone1Key, VellophoneDirect);
        settings.setValue(Vellophone2Key, Emulator);
    }
    shownWindow();
    EXPECT_EQ(status(), kKeys);

    const QStringList seen = clickPlay();
    EXPECT_EQ(seen.value(0), "compile");
    EXPECT_NE(seen.last(), kKeys);
    EXPECT_TRUE(window().topWidget()->isPlaying());
    EXPECT_TRUE(app->isPlaying());

    window().keyOnWithSync(60, 90);
    EXPECT_EQ(status(), kKeys);
    QTest::mouseClick(transportButton("stopButton"), Qt::LeftButton);
}

// A machine whose audio library finds nothing to play on: what the layout sends to an emulator cannot be
// heard, and a song that would go only there is not started; what goes to the hardware link plays as ever.
#include "support/AppTest.h"

#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"
#include "model/Pattern.h"

#include <atomic>
#include <functional>
#include <utility>

using namespace Vellophone_Studio;

namespace {

const QString kNothing = QStringLiteral("No audio output was found: nothing can be heard.");
const QString kSongs = QStringLiteral("No audio output was found: songs cannot be heard.");
const QString kKeys = QStringLiteral("No audio output was found: live keys cannot be heard.");

class NoOutputTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        listDevices({}, -1);
    }
    void TearDown() override
    {
        AppTest::TearDown();
        PumpedAudioBackend::install();
    }
    static void listDevices(std::vector<std::string> devices, int defaultDevice)
    {
        AudioOutput<short>::setBackendFactory(
            [devices, defaultDevice] { return std::make_unique<PumpedAudioBackend>(devices, defaultDevice); });
    }
    static void layout(int quantity, const QString& first, const QString& second)
    {
        QSettings settings = store();
        settings.setValue(NumberOfVellophonesKey, quantity);
        settings.setValue(Vellophone1Key, first);
        settings.setValue(Vellophone2Key, second);
    }
    // Makes the request and lets its worker end: whether a compile began and the device plays.
    static std::pair<int, bool> request(::Application& application, const std::function<void()>& play)
    {
        std::atomic<int> compiles{0};
        QObject context;
        QObject::connect(&application, &::Application::compileStarted, &context, [&compiles] { ++compiles; },
                         Qt::DirectConnection);
        play();
        application.waitForWorkers();
        const bool playing = application.isPlaying();
        application.stop();
        return {compiles.load(), playing};
    }
};

} // namespace

// Only a song or a key whose device is an emulator needs the output.
TEST_F(NoOutputTest, EachLayoutSaysWhatCannotBeHeardAndStartsOnlyTheSongsThatCan)
{
    struct LayoutCase {
        const char* name;
        int quantity;
        QString first;
        QString second;
        bool songUnheard;
        bool keysUnheard;
        QString text;
    };
    const LayoutCase cases[] = {
        {"one emulator", 1, Emulator, Emulator, true, true, kNothing},
        {"two emulators", 2, Emulator, Emulator, true, true, kNothing},
        {"songs on the hardware, keys emulated", 2, VellophoneDirect, Emulator, false, true, kKeys},
        {"songs emulated, keys on the hardware", 2, Emulator, VellophoneDirect, true, false, kSongs},
        {"the hardware alone", 1, VellophoneDirect, Emulator, false, false, QString()},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        store().clear();
        layout(c.quantity, c.first, c.second);
        TestApplication& application = makeApp();
        fillSixteenBeatSong(application.project());
        EXPECT_EQ(application.songUnheard(), c.songUnheard);
        EXPECT_EQ(application.keysUnheard(), c.keysUnheard);
        EXPECT_EQ(application.unheardText(), c.text);

        const Pattern& pattern = *application.project().getPattern(0);
        const std::function<void()> plays[] = {
            [&] { application.play(); },
            [&] { application.play(pattern, 0.0f, 4.0f); },
            [&] { application.play(0.0f, 8.0f); },
        };
        for (const auto& play : plays) {
            const auto [compiles, playing] = request(application, play);
            EXPECT_EQ(compiles, c.songUnheard ? 0 : 1);
            EXPECT_EQ(playing, !c.songUnheard);
        }
    }
}

// A stored device that is gone leaves nothing to hear either, though the library lists others.
TEST_F(NoOutputTest, AnOutputThatDidNotOpenIsNoneToHearOn)
{
    listDevices({"Built-in Audio"}, 0);
    store().setValue(OutputDeviceKey, QStringLiteral("Speakers that were unplugged"));
    TestApplication& application = makeApp();
    EXPECT_TRUE(application.songUnheard());
    EXPECT_EQ(application.unheardText(), kNothing);

    // Chosen again in the settings: heard, and the song starts.
    store().setValue(OutputDeviceKey, QStringLiteral("Built-in Audio"));
    application.setupVellophone(true);
    fillSixteenBeatSong(application.project());
    EXPECT_FALSE(application.songUnheard());
    EXPECT_FALSE(application.keysUnheard());
    EXPECT_EQ(application.unheardText(), QString());
    EXPECT_EQ(request(application, [&] { application.play(); }).first, 1);
}

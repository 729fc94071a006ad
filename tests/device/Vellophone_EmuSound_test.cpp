// The emulated device with the real engine, drained through the hand-pumped output.
#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"
#include "device/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"
#include "model/Project.h"
#include "device/support/DeviceTestSupport.h"
#include "device/support/SoundCheck.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Vellophone_Studio;

namespace {

constexpr int kFrames = 1024;

class EmuSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        AudioOutput<short>::forgetReportedErrors();
        PumpedAudioBackend::install();
        device = new Vellophone_Emu(project, 1);
        output = AudioOutput<short>::instance();
        output->init();
        output->open(output->defaultDevice(), kFrames);
        output->producer(device);
        output->start();
        backend = PumpedAudioBackend::current();
    }
    void TearDown() override
    {
        output->destroy();
        delete device;
        PumpedAudioBackend::uninstall();
    }
    std::vector<short> pumpSeconds(double seconds)
    {
        return pumpBuffers(*backend, {device}, int(seconds * 44100 / kFrames) + 1);
    }

    IsolatedSettings settings;
    Project project;
    Vellophone_Emu* device = nullptr;
    AudioOutput<short>* output = nullptr;
    PumpedAudioBackend* backend = nullptr;
};

} // namespace

TEST_F(EmuSoundTest, AOneNoteSongSoundsAtItsPitchForItsLengthAndThenStops)
{
    const QByteArray song = oneNoteFMSong(project);
    QSignalSpy stopped(device, &Vellophone::stopped);
    device->play(song, VellophoneApexPreset, 0, 0, false);
    const std::vector<short> heard = pumpSeconds(2.5);

    const SoundRegion note = firstSound(heard);
    ASSERT_TRUE(note.found);
    EXPECT_LT(note.firstFrame, size_t(3 * kFrames)) << "the note starts with the song";
    const double seconds = double(note.lastFrame - note.firstFrame) / 44100.0;
    EXPECT_NEAR(seconds, 1.0, 0.1);
    const double hz = measuredFrequency(heard, note.firstFrame + 4410, 22050, 440.0);
    EXPECT_NEAR(centsBetween(hz, 440.0), 0.0, 5.0) << hz << " Hz";

    // The song is 2 s long and does not loop.
    EXPECT_TRUE(waitFor([&] { return stopped.count() == 1; }));
    EXPECT_FALSE(device->isPlaying());
}

TEST_F(EmuSoundTest, ALiveKeySoundsUntilItIsReleased)
{
    makeSineFMChannel(project, 0);
    device->keyOn(project, Channel::FM, *project.getChannel(0).settings(), 57, 100);
    device->sync();
    const std::vector<short> held = pumpSeconds(0.5);
    const SoundRegion note = firstSound(held);
    ASSERT_TRUE(note.found);
    EXPECT_NEAR(centsBetween(measuredFrequency(held, note.firstFrame + 2205, 8820, 440.0), 440.0), 0.0, 5.0);
    EXPECT_GE(note.lastFrame + 100, held.size() / 2) << "still sounding while held";

    device->keyOff(57);
    device->sync();
    pumpSeconds(0.5);
    const std::vector<short> after = pumpSeconds(0.2);
    EXPECT_FALSE(firstSound(after).found) << "silent after the release";
}

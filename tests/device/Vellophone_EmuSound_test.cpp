// The emulated device with the real engine, drained through the hand-pumped output.
#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"
#include "device/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"
#include "model/Project.h"
#include "vgm/VGMStream.h"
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

TEST_F(EmuSoundTest, ACompiledSongWithALoopFoldsItsPositions)
{
    // Three one-bar placements at tempo 120 (2 s each), looping from the second: intro 2 s, loop 4 s.
    oneNoteFMSong(project);
    project.playlist().addItem(4.0f, 0);
    project.playlist().addItem(8.0f, 0);
    project.playlist().setLoopOffset(4.0f);
    VGMStream compiler(VellophoneApexPreset);
    const QByteArray song = compiler.compile(project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
    device->play(song, VellophoneApexPreset, 0, 0, false);

    uint32_t frames = 0;
    uint32_t highest = 0;
    bool folded = false;
    for (int i = 0; i < 350; ++i) {
        const std::vector<short> heard = pumpBuffers(*backend, {device}, 1);
        if (device->position() == 0 && frames == 0)
            continue; // the stream had not reached the output yet
        frames += kFrames;
        const uint32_t expected = frames < 264600 ? frames : 88200 + (frames - 88200) % 176400;
        ASSERT_EQ(device->position(), expected) << "after " << frames << " frames";
        highest = std::max(highest, expected);
        folded = folded || frames >= 264600;
    }
    EXPECT_TRUE(folded);
    EXPECT_LE(highest, 264599u);
    EXPECT_TRUE(device->isPlaying());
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

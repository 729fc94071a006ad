// The emulated device with the audio callback on a thread of its own, as PortAudio runs it, while the
// GUI thread and play workers use the device. Mostly of use under ThreadSanitizer.
#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"
#include "settings/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"
#include "model/Project.h"
#include "device/support/DeviceTestSupport.h"
#include "device/support/SoundCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Vellophone_Studio;

namespace {

// Pumps the output from its own thread until told to stop.
class AudioThread
{
public:
    explicit AudioThread(PumpedAudioBackend& backend)
        : _thread([this, &backend] {
            while (!_quit.load()) {
                backend.pump(backend.framesPerBuffer());
                ++buffers;
                std::this_thread::yield();
            }
        })
    {
    }
    ~AudioThread()
    {
        _quit = true;
        _thread.join();
    }
    std::atomic<long> buffers{0};

private:
    std::atomic<bool> _quit{false};
    std::thread _thread;
};

class EmuThreadsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        PumpedAudioBackend::install();
        settings.set(AudioBufferSizeKey, 256);
        song = oneNoteFMSong(project);
        device = new Vellophone_Emu(project, 1);
        output = AudioOutput<short>::instance();
        output->init();
        output->open(output->defaultDevice(), 256);
        output->producer(device);
        output->start();
    }
    void TearDown() override
    {
        output->stop();
        output->destroy();
        delete device;
        PumpedAudioBackend::uninstall();
    }

    IsolatedSettings settings;
    Project project;
    QByteArray song;
    Vellophone_Emu* device = nullptr;
    AudioOutput<short>* output = nullptr;
};

} // namespace

TEST_F(EmuThreadsTest, RapidPlayStopSeekAndKeysWhileTheCallbackRuns)
{
    AudioThread audio(*PumpedAudioBackend::current());
    for (int round = 0; round < 20; ++round) {
        // A play worker starts the song while the GUI thread reads positions.
        std::thread worker([&] {
            device->setPosition(float(round % 3));
            device->play(song, VellophoneApexPreset, 44100 * (round % 3) / 2, 0, round % 2 == 1);
            // Play pressed again while playing: the restart finds the callback still pulling.
            if (round % 2 == 0)
                device->play(song, VellophoneApexPreset, 0, 0, false);
        });
        for (int i = 0; i < 50; ++i)
            device->position();
        worker.join();
        device->position();
        if (round % 4 == 1) {
            device->pause();
            device->play();
        }
        device->stop();
        // Live keys between songs.
        device->keyOn(project, Channel::FM, *project.getChannel(0).settings(), 57 + round % 5, 90);
        device->sync();
        device->keyOff(57 + round % 5);
        device->sync();
    }
    const long before = audio.buffers.load();
    ASSERT_TRUE(waitFor([&] { return audio.buffers.load() > before + 10; }));
    device->stop();
    EXPECT_FALSE(device->isPlaying());
    EXPECT_EQ(device->position(), 0u);
}

TEST_F(EmuThreadsTest, ASongRunsToItsEndWithTheCallbackOnItsOwnThread)
{
    int stops = 0;
    QObject::connect(device, &Vellophone::stopped, [&] { ++stops; });
    AudioThread audio(*PumpedAudioBackend::current());
    device->play(song, VellophoneApexPreset, 0, 0, false);
    ASSERT_TRUE(waitFor([&] { return stops == 1; }, 60000));
    EXPECT_FALSE(device->isPlaying());
}

TEST_F(EmuThreadsTest, ADeviceIsDeletedWhileItsRenderThreadIsBusy)
{
    auto audio = std::make_unique<AudioThread>(*PumpedAudioBackend::current());
    device->play(song, VellophoneApexPreset, 0, 0, false);
    const long before = audio->buffers.load();
    ASSERT_TRUE(waitFor([&] { return audio->buffers.load() > before + 5; }));
    // The output stops calling back and lets go of the device first, as a re-set-up does.
    output->stop();
    audio.reset();
    output->destroy();
    output = AudioOutput<short>::instance();
    delete device;
    device = new Vellophone_Emu(project, 2);
    EXPECT_EQ(device->framesPerHalf(), 512);
}

// The output reads the active flag before it calls next(), so a play request that switches the producer
// off in between meets a callback inside next() that finds it off. (Run under ThreadSanitizer, a
// shared half index written there would be reported.)
TEST_F(EmuThreadsTest, ACallbackThatFindsTheProducerOffRacesNoRestart)
{
    Vellophone_Emu loose(project, 1);
    std::atomic<bool> quit{false};
    std::atomic<long> calls{0};
    std::thread callback([&] {
        while (!quit.load()) {
            loose.next(2 * 256);
            ++calls;
        }
    });
    for (int round = 0; round < 20; ++round) {
        loose.play(song, VellophoneApexPreset, 0, 0, false);
        loose.pause();
    }
    const long before = calls.load();
    ASSERT_TRUE(waitFor([&] { return calls.load() > before + 10; }));
    quit = true;
    callback.join();
    loose.stop();
    EXPECT_FALSE(loose.isPlaying());
}

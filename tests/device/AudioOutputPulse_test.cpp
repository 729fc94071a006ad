// End to end: the emulated device through the real PortAudio output into a PulseAudio null sink,
// recorded from the sink's monitor.
#include "device/AudioOutput.h"
#include "device/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"
#include "model/Project.h"
#include "device/support/DeviceTestSupport.h"
#include "device/support/PrivatePulseServer.h"
#include "device/support/SoundCheck.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstring>

using namespace Vellophone_Studio;

// The host audio stack (ALSA plugins, PulseAudio and JACK clients that PortAudio probes) leaves
// allocations behind in libraries it unloads at Pa_Terminate; they are not this program's. The
// device's own code is leak-checked by the hand-pumped tests.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace {
// Under ThreadSanitizer the host stack runs too slowly for real-time sound, and its libraries hide
// their locking from the tool; the device's own threading is checked with the hand-pumped output.
#ifdef __SANITIZE_THREAD__
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
} // namespace

TEST(AudioOutputPulse, AOneNoteSongIsHeardAtItsPitchForItsLength)
{
    if (kUnderThreadSanitizer)
        GTEST_SKIP() << "real-time audio through the host stack is not checked under ThreadSanitizer";
    if (!PrivatePulseServer::available())
        GTEST_SKIP() << "pulseaudio is not installed";
    ensureCoreApplication();
    PrivatePulseServer server;
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    IsolatedSettings settings;
    AudioOutput<short>::setBackendFactory(nullptr);

    Project project;
    const QByteArray song = oneNoteFMSong(project);
    auto* device = new Vellophone_Emu(project, 1);
    AudioOutput<short>* output = AudioOutput<short>::instance();
    output->init();
    const std::string name = output->defaultDevice();
    ASSERT_FALSE(name.empty()) << "PortAudio lists no default device with the server running";
    output->open(name, 1024);
    output->producer(device);
    output->start();
    ASSERT_TRUE(output->isStarted());

    MonitorRecorder recorder;
    ASSERT_TRUE(recorder.start());
    ASSERT_TRUE(waitFor([&] { return recorder.recorded().size() > 4 * 4410; }));

    QSignalSpy stopped(device, &Vellophone::stopped);
    device->play(song, VellophoneApexPreset, 0, 0, false);
    // The song is 2 s long and ends by itself; half a second more lets the tail reach the monitor.
    ASSERT_TRUE(waitFor([&] { return stopped.count() == 1; }, 30000));
    const int atEnd = recorder.recorded().size();
    ASSERT_TRUE(waitFor([&] { return recorder.recorded().size() > atEnd + 4 * 22050; }, 30000));
    recorder.stop();

    output->stop();
    output->destroy();
    delete device;

    const QByteArray bytes = recorder.recorded();
    std::vector<short> heard(size_t(bytes.size()) / 2);
    std::memcpy(heard.data(), bytes.constData(), heard.size() * 2);
    // A loaded machine may make the host fall behind for a moment: its silent gaps neither split the note
    // nor count towards its length.
    const SoundRegion note = firstSound(heard, 300, 22050);
    ASSERT_TRUE(note.found) << "nothing reached the sink";
    EXPECT_NEAR(double(soundingFrames(heard, note.firstFrame, note.lastFrame)) / 44100.0, 1.0, 0.1);
    const double hz = measuredFrequency(heard, note.firstFrame + 4410, 22050, 440.0);
    EXPECT_NEAR(centsBetween(hz, 440.0), 0.0, 5.0) << hz << " Hz";
}

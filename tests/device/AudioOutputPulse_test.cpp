// End to end: the emulated device through the real PortAudio output into a PulseAudio null sink,
// recorded from the sink's monitor.
#include "device/AudioOutput.h"
#include "settings/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"
#include "model/Project.h"
#include "device/support/DeviceTestSupport.h"
#include "device/support/PrivatePulseServer.h"
#include "device/support/SoundCheck.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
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
    // A loaded machine may make the host fall behind: its silent gaps, however long, neither split the
    // note nor count towards its length. The song holds this one note, so all that sounds is part of it.
    const SoundRegion note = firstSound(heard, 300, heard.size() / 2);
    ASSERT_TRUE(note.found) << "nothing reached the sink";
    EXPECT_NEAR(double(soundingFrames(heard, note.firstFrame, note.lastFrame)) / 44100.0, 1.0, 0.1);
    // The pitch over the longest stretch without such a gap, past the attack, over at most half a second.
    const SoundRegion steady = longestSteadyStretch(heard, note.firstFrame, note.lastFrame);
    const size_t from = steady.firstFrame + (steady.firstFrame == note.firstFrame ? 4410 : 0);
    constexpr size_t kLagFrames = 1040; // ten periods of 440 Hz and the search's margin
    ASSERT_GT(steady.lastFrame, from + kLagFrames + 4410) << "no tenth of a second went without a gap";
    const size_t count = std::min<size_t>(22050, steady.lastFrame - from - kLagFrames);
    const double hz = measuredFrequency(heard, from, count, 440.0);
    EXPECT_NEAR(centsBetween(hz, 440.0), 0.0, 5.0) << hz << " Hz";
}

// A machine without any audio output: PortAudio finds no device, the program says so once in its own words
// and runs on silently.
#include "device/AudioOutput.h"
#include "settings/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"
#include "model/Project.h"
#include "device/support/DeviceTestSupport.h"
#include "device/support/SoundCheck.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sstream>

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

TEST(AudioOutputNoServer, StartsPlaysAndStopsSilently)
{
    if (kUnderThreadSanitizer)
        GTEST_SKIP() << "real-time audio through the host stack is not checked under ThreadSanitizer";
    ensureCoreApplication();
    IsolatedSettings settings;
    QTemporaryDir emptyRuntime;
    qputenv("XDG_RUNTIME_DIR", emptyRuntime.path().toLocal8Bit());
    qputenv("PULSE_SERVER", "unix:" + emptyRuntime.filePath("no-server").toLocal8Bit());
    AudioOutput<short>::setBackendFactory(nullptr);
    AudioOutput<short>::forgetReportedErrors();

    Project project;
    const QByteArray song = oneNoteFMSong(project);
    testing::internal::CaptureStderr();
    bool opened = false;
    // Two set-ups, as the program makes at start.
    for (int setup = 0; setup < 2; ++setup) {
        AudioOutput<short>* output = AudioOutput<short>::instance();
        output->init();
        auto* device = new Vellophone_Emu(project, 1);
        output->open(output->defaultDevice(), 1024);
        opened = output->isOpen();
        output->producer(device);
        output->start();
        device->play(song, VellophoneApexPreset, 0, 0, false);
        EXPECT_TRUE(device->isPlaying());
        device->stop();
        output->stop();
        output->destroy();
        delete device;
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    int said = 0;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        if (line == AudioOutput<short>::kNoOutputMessage)
            ++said;
    }
    // In the program's words, once; where the machine does have an output device nothing is printed at all.
    EXPECT_EQ(said, opened ? 0 : 1) << printed;
    EXPECT_EQ(printed.find("PortAudio error"), std::string::npos) << printed;
}

// Started from a terminal, the program prints only its own messages: the host audio stack that PortAudio
// probes (ALSA's device configuration, JACK clients looking for a server) stays quiet, while anything else
// written to standard error during a probe still comes through.
#include "device/AudioOutput.h"
#include "device/HostNoiseFilter.h"
#include "device/support/DeviceTestSupport.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

// The host audio stack leaves allocations behind in libraries it unloads at Pa_Terminate; they are not
// this program's (see AudioOutputNoServer_test.cpp).
extern "C" int __lsan_is_turned_off() { return 1; }

TEST(AudioOutputQuiet, ProbingTheDevicesPrintsNothingOfTheHostStack)
{
    ensureCoreApplication();
    IsolatedSettings settings;
    AudioOutput<short>::setBackendFactory(nullptr);
    AudioOutput<short>::forgetReportedErrors();
    testing::internal::CaptureStderr();
    // The program's set-ups: at start, and again after a settings change.
    for (int setup = 0; setup < 2; ++setup) {
        AudioOutput<short>* output = AudioOutput<short>::instance();
        output->init();
        output->open(output->defaultDevice(), 1024);
        output->start();
        output->stop();
        output->destroy();
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        // A machine without sound says so through the program's own message, once.
        EXPECT_TRUE(line == AudioOutput<short>::kNoOutputMessage || line.rfind("PortAudio error: ", 0) == 0)
            << printed;
    }
}

TEST(AudioOutputQuiet, TheFilterKeepsEveryLineButJACKs)
{
    testing::internal::CaptureStderr();
    {
        const HostNoiseFilter filter;
        std::fputs("Cannot connect to server socket err = No such file or directory\n", stderr);
        std::fputs("a line of the program\n", stderr);
        std::fputs("jack server is not running or cannot be started\n", stderr);
        std::fputs("JackShmReadWritePtr::~JackShmReadWritePtr - Init not done for -1, skipping unlock\n", stderr);
        std::fputs("PortAudio error: Invalid device", stderr);
    }
    std::fputs("after the probe\n", stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "a line of the program\nPortAudio error: Invalid device\nafter the probe\n");
}

// Key-to-sound latency of a live key: from keyOn + sync on the GUI thread to the audio callback that
// first hands out the note's samples. An audio thread pulls one 1024-frame buffer every 23.2 ms of wall
// time, as a sound card does; keys are pressed at random points of the buffer period. Both live paths
// are measured: the first key after a stop (a new live stream is loaded) and later keys (appended).
// The bound is one audio buffer plus one render half (read buffer size 1: 2 x 23.2 ms). The host's own
// output buffering (PortAudio and the sound server) comes on top of these figures.
#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"
#include "device/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"
#include "model/FMChannelSettings.h"
#include "model/Project.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 1024;
constexpr int kTrials = 30;

// The newest callback's start time and whether it handed out sound.
struct CallbackLog {
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point start;
    bool loud = false;
    long count = 0;
    // How late the callbacks started against their schedule: the host's share of the figures.
    double latestMs = 0;
};

class PacedAudioThread
{
public:
    PacedAudioThread(PumpedAudioBackend& backend, CallbackLog& log)
        : _thread([this, &backend, &log] {
            const auto period = std::chrono::nanoseconds(1000000000LL * kFrames / 44100);
            auto next = Clock::now();
            while (!_quit.load()) {
                const Clock::time_point start = Clock::now();
                const double lateMs = std::chrono::duration<double, std::milli>(start - next).count();
                const std::vector<short> mixed = backend.pump(kFrames);
                const bool loud = std::any_of(mixed.begin(), mixed.end(), [](short s) { return std::abs(s) > 200; });
                {
                    std::lock_guard<std::mutex> lock(log.mutex);
                    log.start = start;
                    log.loud = loud;
                    ++log.count;
                    log.latestMs = std::max(log.latestMs, lateMs);
                }
                log.changed.notify_all();
                next += period;
                std::this_thread::sleep_until(next);
            }
        })
    {
    }
    ~PacedAudioThread()
    {
        _quit = true;
        _thread.join();
    }

private:
    std::atomic<bool> _quit{false};
    std::thread _thread;
};

// Waits for a callback after since whose loudness is loud; returns its start.
Clock::time_point waitForCallback(CallbackLog& log, Clock::time_point since, bool loud)
{
    std::unique_lock<std::mutex> lock(log.mutex);
    log.changed.wait(lock, [&] { return log.start > since && log.loud == loud; });
    return log.start;
}

void makeSine(Project& project)
{
    project.addChannel();
    project.getChannel(0).setType(Channel::FM);
    auto* fm = static_cast<FMChannelSettings*>(project.getChannel(0).settings());
    fm->algorithm().setAlgorithm(7);
    for (size_t i = 0; i < fm->operators().size(); ++i) {
        OPNEnvelopeSettings& envelope = fm->operators()[i].envelopeSettings();
        fm->operators()[i].setMul(1);
        envelope.setAr(31);
        envelope.setT1l(i == 0 ? 0 : 127);
        envelope.setRr(15);
    }
}

void print(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("%-36s min %5.1f ms  mean %5.1f ms  max %5.1f ms  (%zu keys)\n", what, ms.front(),
                sum / double(ms.size()), ms.back(), ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    PumpedAudioBackend::install();

    Project project;
    makeSine(project);
    auto* device = new Vellophone_Emu(project, 1);
    AudioOutput<short>* output = AudioOutput<short>::instance();
    output->init();
    output->open(output->defaultDevice(), kFrames);
    output->producer(device);
    output->start();

    CallbackLog log;
    std::vector<double> restart;
    std::vector<double> append;
    {
        PacedAudioThread audio(*PumpedAudioBackend::current(), log);
        std::mt19937 random(9);
        std::uniform_int_distribution<int> phase(0, 23000);
        const ChannelSettings& settings = *project.getChannel(0).settings();
        for (int trial = 0; trial < kTrials * 2; ++trial) {
            const bool fresh = trial % 2 == 0;
            if (fresh)
                device->stop();
            std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
            const Clock::time_point pressed = Clock::now();
            device->keyOn(project, Channel::FM, settings, 57, 100);
            device->sync();
            const Clock::time_point sounded = waitForCallback(log, pressed, true);
            const double ms = std::chrono::duration<double, std::milli>(sounded - pressed).count();
            (fresh ? restart : append).push_back(ms);
            const Clock::time_point released = Clock::now();
            device->keyOff(57);
            device->sync();
            waitForCallback(log, released, false);
        }
    }
    std::printf("audio buffer %d frames (%.1f ms), read buffer 1: bound %.1f ms\n", kFrames, kFrames / 44.1,
                2 * kFrames / 44.1);
    print("first key (new live stream):", restart);
    print("later keys (appended):", append);
    std::printf("latest callback start against its schedule: %.1f ms\n", log.latestMs);

    output->stop();
    output->destroy();
    delete device;
    return 0;
}

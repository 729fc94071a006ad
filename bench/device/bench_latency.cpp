// Key-to-sound latency of a live key: from keyOn + sync on the GUI thread to the audio callback that
// first hands out the note's samples. Both live paths are measured: the first key after a stop (a new
// live stream is loaded) and later keys (appended to the running stream).
//
// 1. A paced hand-pumped output: an audio thread pulls one buffer (--frames N, default 1024) every
//    N / 44.1 ms of wall time, as a sound card does; keys are pressed at random points of the buffer period.
// 2. When pulseaudio is installed: the real PortAudio output into a private PulseAudio null sink. Its
//    callbacks are tapped the same way, and PortAudio's reported output latency (the host's buffering
//    after the callback) is printed; key-to-ear latency is the sum of the two.
// The engine reads appended commands at every buffer it renders, so the device's part is bound by one
// audio buffer plus one render half (read buffer size 1: two buffers).
#include "BenchPulse.h"
#include "device/AudioOutput.h"
#include "device/PortAudioBackend.h"
#include "device/PumpedAudioBackend.h"
#include "settings/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"
#include "model/FMChannelSettings.h"
#include "model/Project.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Frames per audio buffer: --frames N.
int bufferFrames = 1024;
constexpr int kTrials = 30;

// The newest callback's start time and whether it handed out sound.
struct CallbackLog {
    void record(Clock::time_point start, const short* samples, unsigned long frames)
    {
        const bool sounding =
            std::any_of(samples, samples + 2 * frames, [](short s) { return std::abs(int(s)) > 200; });
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (count > 0)
                longestGap = std::max(longestGap, start - this->start);
            this->start = start;
            loud = sounding;
            ++count;
        }
        changed.notify_all();
    }
    // Waits for a callback after since whose loudness is sounding; returns its start.
    Clock::time_point waitFor(Clock::time_point since, bool sounding)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return start > since && loud == sounding; });
        return start;
    }

    // Lets a stream settle into its rhythm before anything is timed; the longest gap counts from here.
    void waitForCallbacks(long callbacks)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return count >= callbacks; });
        longestGap = Clock::duration::zero();
    }

    double longestGapMs()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::chrono::duration<double, std::milli>(longestGap).count();
    }

    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point start;
    bool loud = false;
    long count = 0;
    // The host's longest pause between two callbacks: a late key that waited for the host shows here.
    Clock::duration longestGap = Clock::duration::zero();
};

class PacedAudioThread
{
public:
    PacedAudioThread(PumpedAudioBackend& backend, CallbackLog& log)
        : _thread([this, &backend, &log] {
            const auto period = std::chrono::nanoseconds(1000000000LL * bufferFrames / 44100);
            auto next = Clock::now();
            while (!_quit.load()) {
                const Clock::time_point start = Clock::now();
                const std::vector<short> mixed = backend.pump(bufferFrames);
                log.record(start, mixed.data(), mixed.size() / 2);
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

// PortAudio with every callback's output looked at after the mix.
class TappedPortAudio : public AudioBackend
{
public:
    explicit TappedPortAudio(CallbackLog& log)
        : _log(log)
    {
    }
    int initialize() override { return _real.initialize(); }
    int terminate() override { return _real.terminate(); }
    std::vector<std::string> deviceNames() const override { return _real.deviceNames(); }
    int defaultOutputDevice() const override { return _real.defaultOutputDevice(); }
    int openStream(int device, int framesPerBuffer, RenderCallback callback, void* context) override
    {
        _callback = callback;
        _context = context;
        return _real.openStream(device, framesPerBuffer, &TappedPortAudio::tap, this);
    }
    int startStream() override { return _real.startStream(); }
    int stopStream() override { return _real.stopStream(); }
    int closeStream() override { return _real.closeStream(); }
    std::string errorText(int error) const override { return _real.errorText(error); }
    double outputLatencySeconds() const { return _real.outputLatencySeconds(); }
    long underruns() const override { return _real.underruns(); }

private:
    static void tap(short* out, unsigned long frames, void* context)
    {
        auto* self = static_cast<TappedPortAudio*>(context);
        const Clock::time_point start = Clock::now();
        self->_callback(out, frames, self->_context);
        self->_log.record(start, out, frames);
    }

    CallbackLog& _log;
    PortAudioBackend _real;
    RenderCallback _callback = nullptr;
    void* _context = nullptr;
};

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
    // Nearest rank.
    const size_t rank = size_t(std::ceil(0.99 * double(ms.size())));
    const double p99 = ms[std::min(ms.size(), std::max<size_t>(rank, 1)) - 1];
    std::printf("  %-30s min %5.1f ms  mean %5.1f ms  p99 %5.1f ms  max %5.1f ms  (%zu keys)\n", what, ms.front(),
                sum / double(ms.size()), p99, ms.back(), ms.size());
}

// Alternates a key after a stop (new stream) with a key on the running stream.
void measure(Project& project, Vellophone_Emu& device, CallbackLog& log)
{
    log.waitForCallbacks(50);
    std::vector<double> restart;
    std::vector<double> append;
    std::mt19937 random(9);
    std::uniform_int_distribution<int> phase(0, int(1000000LL * bufferFrames / 44100));
    const ChannelSettings& settings = *project.getChannel(0).settings();
    for (int trial = 0; trial < kTrials * 2; ++trial) {
        const bool fresh = trial % 2 == 0;
        if (fresh)
            device.stop();
        std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
        const Clock::time_point pressed = Clock::now();
        device.keyOn(project, Channel::FM, settings, 57, 100);
        device.sync();
        const Clock::time_point sounded = log.waitFor(pressed, true);
        (fresh ? restart : append).push_back(std::chrono::duration<double, std::milli>(sounded - pressed).count());
        const Clock::time_point released = Clock::now();
        device.keyOff(57);
        device.sync();
        log.waitFor(released, false);
    }
    print("first key (new live stream):", restart);
    print("later keys (appended):", append);
    std::printf("  longest pause between callbacks: %.1f ms\n", log.longestGapMs());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const qsizetype framesAt = arguments.indexOf("--frames");
    if (framesAt >= 0) {
        bool ok = false;
        bufferFrames = framesAt + 1 < arguments.size() ? arguments[framesAt + 1].toInt(&ok) : 0;
        if (!ok || bufferFrames < 16 || bufferFrames > Vellophone_Emu::kMaxAudioBufferFrames) {
            std::fprintf(stderr, "usage: bench_latency [--frames N]  (16 to %d)\n", Vellophone_Emu::kMaxAudioBufferFrames);
            return 2;
        }
    }
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    // The device sizes its halves from the setting, the output its stream from the open call.
    QSettings(Vellophone_Studio::Organization, Vellophone_Studio::Application)
        .setValue(Vellophone_Studio::AudioBufferSizeKey, bufferFrames);
    Project project;
    makeSine(project);
    std::printf("audio buffer %d frames (%.1f ms), read buffer 1: bound %.1f ms\n", bufferFrames, bufferFrames / 44.1,
                2 * bufferFrames / 44.1);

    {
        PumpedAudioBackend::install();
        auto* device = new Vellophone_Emu(project, 1);
        AudioOutput<short>* output = AudioOutput<short>::instance();
        output->init();
        output->open(output->defaultDevice(), bufferFrames);
        output->producer(device);
        output->start();
        CallbackLog log;
        {
            PacedAudioThread audio(*PumpedAudioBackend::current(), log);
            std::printf("paced hand-pumped output, key to callback:\n");
            measure(project, *device, log);
        }
        output->stop();
        output->destroy();
        delete device;
        PumpedAudioBackend::uninstall();
    }

    bench::PulseServer server;
    if (!server.start()) {
        std::printf("no PulseAudio server could be started: real output not measured\n");
        return 0;
    }
    CallbackLog log;
    TappedPortAudio* backend = nullptr;
    AudioOutput<short>::setBackendFactory([&] {
        auto tapped = std::make_unique<TappedPortAudio>(log);
        backend = tapped.get();
        return tapped;
    });
    auto* device = new Vellophone_Emu(project, 1);
    AudioOutput<short>* output = AudioOutput<short>::instance();
    output->init();
    output->open(output->defaultDevice(), bufferFrames);
    output->producer(device);
    output->start();
    if (output->isStarted()) {
        std::printf("PortAudio into a PulseAudio null sink, key to callback:\n");
        measure(project, *device, log);
        std::printf("  PortAudio's reported output latency after the callback: %.1f ms\n",
                    backend->outputLatencySeconds() * 1000.0);
        std::printf("  host underruns: %ld\n", backend->underruns());
        output->stop();
    }
    output->destroy();
    delete device;
    return 0;
}

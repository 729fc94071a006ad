// Loop play start: from a loop range's play request (a piano roll's or the playlist's loop) to the audio
// callback that first hands out its sound, through the whole application path: snapshot, compile worker,
// hand-over to the device, render. Plays from the current position are timed alongside for comparison.
//
// When pulseaudio is installed the real PortAudio output into a private PulseAudio null sink is used (the
// host's own buffering after the callback is printed, not added); otherwise a paced hand-pumped output
// that pulls one 1024-frame buffer every 23.2 ms of wall time, as a sound card does.
#include "BenchPulse.h"
#include "device/Application.h"
#include "device/AudioOutput.h"
#include "device/PortAudioBackend.h"
#include "device/PumpedAudioBackend.h"
#include "model/FMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "settings/VellophoneStudio.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 1024;
constexpr int kTrials = 20;

// The newest callback's start time and whether it handed out sound.
struct CallbackLog {
    void record(Clock::time_point start, const short* samples, unsigned long frames)
    {
        const bool sounding =
            std::any_of(samples, samples + 2 * frames, [](short s) { return std::abs(int(s)) > 200; });
        {
            std::lock_guard<std::mutex> lock(mutex);
            this->start = start;
            loud = sounding;
        }
        changed.notify_all();
    }
    // The start of the first callback after since whose loudness is sounding; false after 10 s.
    bool waitFor(Clock::time_point since, bool sounding, Clock::time_point& at)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const bool seen = changed.wait_for(lock, std::chrono::seconds(10),
                                           [&] { return start > since && loud == sounding; });
        at = start;
        return seen;
    }

    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point start;
    bool loud = false;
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
    bool canPlay(int device) const override { return _real.canPlay(device); }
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

// Pulls the pumped output at a sound card's pace.
class PacedAudioThread
{
public:
    explicit PacedAudioThread(CallbackLog& log)
        : _thread([this, &log] {
            const auto period = std::chrono::nanoseconds(1000000000LL * kFrames / 44100);
            auto next = Clock::now();
            while (!_quit.load()) {
                const Clock::time_point start = Clock::now();
                if (PumpedAudioBackend* backend = PumpedAudioBackend::current()) {
                    const std::vector<short> mixed = backend->pump(kFrames);
                    if (!mixed.empty())
                        log.record(start, mixed.data(), mixed.size() / 2);
                }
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

// A 16-beat pattern of loud FM sine notes, one per beat, each 3/4 of a beat long; placed once.
void makeSong(Project& project)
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
    Track* track = project.getPattern(0)->getTrack(0);
    for (int beat = 0; beat < 64; ++beat)
        track->addItem(float(beat), Note(57 + beat % 12, 0.75f, 100));
    project.playlist().addItem(0.0f, 0);
}

double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0.0 : sum / double(values.size());
}

// Request to first sound, kTrials times, each after a stop and the silence that follows it.
std::vector<double> measure(Application& app, CallbackLog& log, const std::function<void()>& request)
{
    std::vector<double> ms;
    for (int trial = 0; trial < kTrials; ++trial) {
        app.stop();
        Clock::time_point at;
        if (!log.waitFor(Clock::now(), false, at))
            break;
        const Clock::time_point pressed = Clock::now();
        request();
        // The worker hands over on its own; the GUI thread only has to keep its queue moving.
        bool sounded = false;
        while (!sounded && Clock::now() - pressed < std::chrono::seconds(10)) {
            QCoreApplication::processEvents();
            sounded = log.waitFor(pressed, true, at) || sounded;
        }
        if (!sounded) {
            std::printf("  no sound within 10 s\n");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(at - pressed).count());
    }
    app.stop();
    app.waitForWorkers();
    return ms;
}

void print(const char* what, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    // The median beside the mean: on a loaded machine one starved worker can take seconds.
    std::printf("  %-22s min %6.1f ms  median %6.1f ms  mean %6.1f ms  max %6.1f ms  (%zu plays)\n", what,
                ms.front(), ms[ms.size() / 2], mean(ms), ms.back(), ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    {
        QSettings settings(Vellophone_Studio::Organization, Vellophone_Studio::Application);
        settings.setValue(Vellophone_Studio::AudioBufferSizeKey, kFrames);
    }

    CallbackLog log;
    bench::PulseServer server;
    const bool pulse = server.start();
    TappedPortAudio* tapped = nullptr;
    std::unique_ptr<PacedAudioThread> paced;
    if (pulse) {
        AudioOutput<short>::setBackendFactory([&] {
            auto backend = std::make_unique<TappedPortAudio>(log);
            tapped = backend.get();
            return backend;
        });
    } else {
        PumpedAudioBackend::install();
    }

    Application app(argc, argv);
    makeSong(app.project());
    if (!pulse)
        paced = std::make_unique<PacedAudioThread>(log);
    std::printf("%s, audio buffer %d frames (%.1f ms)\n",
                pulse ? "PortAudio into a PulseAudio null sink" : "paced hand-pumped output (no PulseAudio)", kFrames,
                kFrames / 44.1);

    const Pattern& pattern = *app.project().getPattern(0);
    print("play from position:", measure(app, log, [&] { app.play(); }));
    print("song loop 32-36:", measure(app, log, [&] {
              app.project().setPlayMode(Project::SONG);
              app.play(32.0f, 36.0f);
          }));
    const std::vector<double> loop = measure(app, log, [&] { app.play(pattern, 32.0f, 36.0f); });
    print("pattern loop 32-36:", loop);
    if (tapped)
        std::printf("  PortAudio's reported output latency after the callback: %.1f ms\n",
                    tapped->outputLatencySeconds() * 1000.0);
    paced.reset();
    std::printf("loop play start: mean %.1f ms\n", mean(loop));
    return 0;
}

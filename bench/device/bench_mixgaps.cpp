// Gaps heard while the mix changes: a song of one held tone plays through the whole application path while a
// channel's volume is turned 100 times, a notch every 40 ms as a wheel turns a dial (every tenth change
// mutes or lights a second channel). Every callback's output is looked at after the mix: a run of at least
// kGapFrames frames of digital silence inside the song is a gap the song does not have.
//
// When pulseaudio is installed the real PortAudio output into a private PulseAudio null sink is used;
// otherwise a paced hand-pumped output that pulls one 1024-frame buffer every 23.2 ms of wall time.
#include "BenchPulse.h"
#include "device/Application.h"
#include "device/AudioOutput.h"
#include "device/PortAudioBackend.h"
#include "device/PumpedAudioBackend.h"
#include "device/Vellophone.h"
#include "model/ChannelSettings.h"
#include "model/FMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "settings/VellophoneStudio.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 1024;
constexpr int kChanges = 100;
constexpr auto kNotch = std::chrono::milliseconds(40);
// A held tone crosses zero in a frame or two; this many silent frames in a row are a gap.
constexpr long kGapFrames = 16;

// Runs of silent frames in the output, counted from the song's first sound until `measuring` ends.
class GapLog
{
public:
    void record(const short* samples, unsigned long frames)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (unsigned long i = 0; i < frames; ++i) {
            const bool silent = samples[2 * i] == 0 && samples[2 * i + 1] == 0;
            if (!_sounded) {
                _sounded = !silent && _measuring;
                continue;
            }
            if (!_measuring)
                return;
            if (silent) {
                ++_run;
                continue;
            }
            close();
        }
    }
    void setMeasuring(bool measuring)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!measuring)
            close();
        _measuring = measuring;
    }
    bool sounded()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _sounded;
    }
    long gaps()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _gaps;
    }
    long longestFrames()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _longest;
    }
    // Counts from nothing again (a run under way goes on being measured).
    void restart()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _gaps = 0;
        _longest = 0;
    }

private:
    void close()
    {
        if (_run >= kGapFrames) {
            ++_gaps;
            _longest = std::max(_longest, _run);
        }
        _run = 0;
    }

    std::mutex _mutex;
    bool _measuring = false;
    bool _sounded = false;
    long _run = 0;
    long _gaps = 0;
    long _longest = 0;
};

// PortAudio with every callback's output looked at after the mix.
class TappedPortAudio : public AudioBackend
{
public:
    explicit TappedPortAudio(GapLog& log)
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
    long underruns() const override { return _real.underruns(); }

private:
    static void tap(short* out, unsigned long frames, void* context)
    {
        auto* self = static_cast<TappedPortAudio*>(context);
        self->_callback(out, frames, self->_context);
        self->_log.record(out, frames);
    }

    GapLog& _log;
    PortAudioBackend _real;
    RenderCallback _callback = nullptr;
    void* _context = nullptr;
};

// Pulls the pumped output at a sound card's pace.
class PacedAudioThread
{
public:
    explicit PacedAudioThread(GapLog& log)
        : _thread([this, &log] {
            const auto period = std::chrono::nanoseconds(1000000000LL * kFrames / 44100);
            auto next = Clock::now();
            while (!_quit.load()) {
                if (PumpedAudioBackend* backend = PumpedAudioBackend::current()) {
                    const std::vector<short> mixed = backend->pump(kFrames);
                    if (!mixed.empty())
                        log.record(mixed.data(), mixed.size() / 2);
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

// Two FM sine channels, each holding one note over the whole 64-beat pattern (32 s at tempo 120).
void makeSong(Project& project)
{
    for (int index = 0; index < 2; ++index) {
        project.addChannel();
        Channel& channel = project.getChannel(index);
        channel.setType(Channel::FM);
        auto* fm = static_cast<FMChannelSettings*>(channel.settings());
        fm->algorithm().setAlgorithm(7);
        fm->algorithm().setFeedback(0);
        for (size_t i = 0; i < fm->operators().size(); ++i) {
            OPNOperatorSettings& op = fm->operators()[i];
            op.setMul(1);
            OPNEnvelopeSettings& envelope = op.envelopeSettings();
            envelope.setAr(31);
            envelope.setT1l(i == 0 ? 0 : 127);
            envelope.setD1r(0);
            envelope.setT2l(0);
            envelope.setD2r(0);
            envelope.setRr(15);
        }
        project.getPattern(0)->getTrack(index)->addItem(0.0f, Note(index == 0 ? 57 : 64, 64.0f, 100));
    }
    project.setTempo(120);
    project.playlist().addItem(0.0f, 0);
    project.setPlayMode(Project::SONG);
}

void runEventsFor(std::chrono::milliseconds span)
{
    const Clock::time_point end = Clock::now() + span;
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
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

    GapLog log;
    bench::PulseServer server;
    const bool pulse = server.start();
    std::unique_ptr<PacedAudioThread> paced;
    if (pulse)
        AudioOutput<short>::setBackendFactory([&] { return std::make_unique<TappedPortAudio>(log); });
    else
        PumpedAudioBackend::install();

    Application app(argc, argv);
    makeSong(app.project());
    if (!pulse)
        paced = std::make_unique<PacedAudioThread>(log);
    std::printf("%s, audio buffer %d frames (%.1f ms); a gap is %ld or more silent frames\n",
                pulse ? "PortAudio into a PulseAudio null sink" : "paced hand-pumped output (no PulseAudio)", kFrames,
                kFrames / 44.1, kGapFrames);

    AudioOutput<short>* output = AudioOutput<short>::instance();
    log.setMeasuring(true);
    app.play();
    const Clock::time_point pressed = Clock::now();
    while (!log.sounded() && Clock::now() - pressed < std::chrono::seconds(10))
        runEventsFor(std::chrono::milliseconds(10));
    if (!log.sounded()) {
        std::printf("no sound within 10 s\n");
        return 1;
    }
    runEventsFor(std::chrono::milliseconds(300));

    // As long again without a change: what a loaded machine costs the same song on its own.
    const long lateBeforeQuiet = app.vellophone()->lateRenders();
    const long underrunsBeforeQuiet = output->underruns();
    runEventsFor(kNotch * kChanges + std::chrono::milliseconds(500));
    const long quietGaps = log.gaps();
    const long quietLongest = log.longestFrames();
    const long quietLate = app.vellophone()->lateRenders() - lateBeforeQuiet;
    const long quietUnderruns = output->underruns() - underrunsBeforeQuiet;
    log.restart();

    const long lateBefore = app.vellophone()->lateRenders();
    const long underrunsBefore = output->underruns();
    Project& project = app.project();
    int volume = project.getChannel(0).settings()->volume();
    int step = -3;
    for (int change = 0; change < kChanges; ++change) {
        if (change % 10 == 9) {
            Channel& second = project.getChannel(1);
            second.setEnabled(!second.enabled());
        } else {
            if (volume + step < 40 || volume + step > 100)
                step = -step;
            volume += step;
            project.getChannel(0).settings()->setVolume(volume);
        }
        app.followProject();
        runEventsFor(kNotch);
    }
    // The last change is heard within a compile and two halves.
    runEventsFor(std::chrono::milliseconds(500));
    log.setMeasuring(false);
    const bool stillPlaying = app.isPlaying();
    const long late = app.vellophone()->lateRenders() - lateBefore;
    const long underruns = output->underruns() - underrunsBefore;
    app.stop();
    app.waitForWorkers();
    paced.reset();

    std::printf("  the song alone for %.1f s: %ld gaps, longest %.1f ms; the device was late %ld times, the host ran "
                "out %ld times\n",
                (kNotch * kChanges + std::chrono::milliseconds(500)).count() / 1000.0, quietGaps, quietLongest / 44.1,
                quietLate, quietUnderruns);
    std::printf("  %d mix changes %lld ms apart while playing%s; the device was late %ld times, the host ran "
                "out %ld times\n",
                kChanges, static_cast<long long>(kNotch.count()), stillPlaying ? "" : " (the song had stopped!)", late,
                underruns);
    std::printf("mix change gaps: %ld, longest %.1f ms\n", log.gaps(), log.longestFrames() / 44.1);
    return 0;
}

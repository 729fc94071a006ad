// CPU time of the device's threads over two idle seconds, while the output pulls from it in real time:
// the real PortAudio output into a private PulseAudio server's null sink when pulseaudio is installed (the
// output runs while the program is open, so the sound server's client thread counts), else a paced
// hand-pumped output. An idle render thread sleeps between the halves the output takes.
// Then the whole program, started with its window shown (offscreen) against the same server and left
// alone: "idle cpu: X % of a core", each thread's share beside it; its main thread should do nothing.
#include "BenchPulse.h"
#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"
#include "settings/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"
#include "model/FMChannelSettings.h"
#include "model/Project.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFrames = 1024;

using ThreadTimes = std::map<int, std::pair<std::string, double>>;

// CPU time of every thread of a process in seconds, by thread id, with its name (from stat). The
// scheduler's own account (schedstat, nanoseconds) is far finer than the tick counts of stat.
ThreadTimes threadTimes(const QString& process = QStringLiteral("self"))
{
    ThreadTimes times;
    const QString tasks = "/proc/" + process + "/task/";
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + tid + "/stat");
        QFile schedstat(tasks + tid + "/schedstat");
        if (!stat.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly))
            continue;
        // "tid (name) state ...": the name may hold spaces and brackets of its own.
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        const std::string name = open >= 0 && close > open ? line.mid(open + 1, close - open - 1).toStdString() : "?";
        const double seconds = schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
        times[tid.toInt()] = {name, seconds};
    }
    return times;
}

// Each thread that ran between the two readings, busiest first: its CPU time as a share of one core over
// the wall time between them. mainTid's thread is marked.
void printShares(const ThreadTimes& before, const ThreadTimes& after, double wallSeconds, int mainTid)
{
    std::vector<std::pair<double, int>> busy;
    for (const auto& [tid, entry] : after) {
        const auto earlier = before.find(tid);
        const double spent = entry.second - (earlier == before.end() ? 0.0 : earlier->second.second);
        if (spent > 0.0)
            busy.push_back({spent, tid});
    }
    std::sort(busy.rbegin(), busy.rend());
    for (const auto& [spent, tid] : busy) {
        std::printf("  %-16s %7d %s %7.3f %% of a core (%.1f ms)\n", after.at(tid).first.c_str(), tid,
                    tid == mainTid ? "main" : "    ", 100.0 * spent / wallSeconds, spent * 1000.0);
    }
    if (std::none_of(busy.begin(), busy.end(), [mainTid](const auto& entry) { return entry.second == mainTid; }))
        std::printf("  the main thread did not run\n");
}

// Pulls one buffer every 1024 frames of wall time, as a sound card's callback does.
class PacedAudioThread
{
public:
    explicit PacedAudioThread(PumpedAudioBackend& backend)
        : _thread([this, &backend] {
            pthread_setname_np(pthread_self(), "audio-callback");
            const auto period = std::chrono::nanoseconds(1000000000LL * kFrames / 44100);
            auto next = std::chrono::steady_clock::now();
            while (!_quit.load()) {
                backend.pump(kFrames);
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

// The event loop, asleep until something happens (processEvents with a time limit does not sleep).
void idleFor(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// The main thread of this process runs the event loop here, and its share counts the bench's own looping.
void report(const char* scenario, const ThreadTimes& before)
{
    const auto start = std::chrono::steady_clock::now();
    idleFor(std::chrono::milliseconds(2000));
    const auto after = threadTimes();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s\n", scenario);
    printShares(before, after, wall, int(QCoreApplication::applicationPid()));
}

#ifdef VELLO_PROGRAM_PATH
double totalSeconds(const ThreadTimes& times)
{
    double seconds = 0.0;
    for (const auto& entry : times)
        seconds += entry.second.second;
    return seconds;
}

// The program as a user leaves it: started, window shown, nothing playing, no MIDI device; its output
// open on the sound server when there is one.
void programIdle(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(VELLO_PROGRAM_PATH, {});
    if (!program.waitForStarted()) {
        std::printf("idle cpu: the program did not start\n");
        return;
    }
    // Start-up, the first show and the device set-up are over well within this.
    constexpr int kSettleMs = 5000;
    constexpr double kMeasuredSeconds = 10.0;
    program.waitForFinished(kSettleMs);
    const QString pid = QString::number(program.processId());
    const auto start = std::chrono::steady_clock::now();
    const ThreadTimes before = threadTimes(pid);
    program.waitForFinished(int(kMeasuredSeconds * 1000));
    const ThreadTimes after = threadTimes(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (program.state() != QProcess::Running) {
        std::printf("idle cpu: the program ended\n");
        return;
    }
    std::printf("the program left idle, by thread:\n");
    printShares(before, after, wall, int(program.processId()));
    const auto mainBefore = before.find(int(program.processId()));
    const auto mainAfter = after.find(int(program.processId()));
    const double mainSeconds = mainBefore == before.end() || mainAfter == after.end()
        ? 0.0
        : mainAfter->second.second - mainBefore->second.second;
    std::printf("idle cpu: %.2f %% of a core (whole program, window shown offscreen, %.0f s); main thread %.3f %%\n",
                100.0 * (totalSeconds(after) - totalSeconds(before)) / wall, wall, 100.0 * mainSeconds / wall);
    program.kill();
    program.waitForFinished();
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // Before the sound libraries read it: ALSA's default device is the sound server's.
    QTemporaryDir home;
    {
        QFile asoundrc(home.filePath(".asoundrc"));
        if (asoundrc.open(QIODevice::WriteOnly))
            asoundrc.write("pcm.!default { type pulse }\nctl.!default { type pulse }\n");
    }
    qputenv("HOME", home.path().toLocal8Bit());
    bench::PulseServer server;
    const bool pulse = server.start();

    QCoreApplication application(argc, argv);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    if (!pulse)
        PumpedAudioBackend::install();
    std::printf("%s\n", pulse ? "output: PortAudio into a private PulseAudio server's null sink"
                               : "output: paced hand-pumped (no PulseAudio)");

    Project project;
    project.addChannel();
    project.getChannel(0).setType(Channel::FM);

    {
        Vellophone_Emu device(project, 1);
        report("a device with no output pulling from it:", threadTimes());
    }

    auto* device = new Vellophone_Emu(project, 1);
    AudioOutput<short>* output = AudioOutput<short>::instance();
    output->init();
    output->open(output->defaultDevice(), kFrames);
    output->producer(device);
    output->start();
    {
        std::unique_ptr<PacedAudioThread> audio;
        if (!pulse)
            audio = std::make_unique<PacedAudioThread>(*PumpedAudioBackend::current());
        report("a new device, its producer active (the callback takes its silent halves):", threadTimes());

        device->keyOn(project, Channel::FM, *project.getChannel(0).settings(), 60, 100);
        device->sync();
        device->keyOff(60);
        device->sync();
        device->stop();
        report("a stopped device (after a live key and stop):", threadTimes());
    }
    output->stop();
    output->destroy();
    delete device;
#ifdef VELLO_PROGRAM_PATH
    programIdle(home.path());
#endif
    return 0;
}

// CPU time of the device's threads over two idle seconds, while an audio thread pulls from the output
// in real time as PortAudio would. An idle render thread sleeps: its figure should be close to zero.
// Then the whole program, started with its window shown (offscreen) and left alone: "idle cpu: X % of a
// core", the goal being at most 0.5 %.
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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

namespace {

constexpr int kFrames = 1024;

// CPU time of every thread of this process in seconds, by thread id, with its name. The scheduler's
// own account (schedstat, nanoseconds) is far finer than the tick counts of stat.
std::map<int, std::pair<std::string, double>> threadTimes()
{
    std::map<int, std::pair<std::string, double>> times;
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        QFile schedstat("/proc/self/task/" + tid + "/schedstat");
        if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly))
            continue;
        const double seconds = schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
        times[tid.toInt()] = {comm.readAll().trimmed().toStdString(), seconds};
    }
    return times;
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

void idleFor(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void report(const char* scenario, const std::map<int, std::pair<std::string, double>>& before)
{
    idleFor(std::chrono::milliseconds(2000));
    const auto after = threadTimes();
    std::printf("%s\n", scenario);
    for (const auto& [tid, entry] : after) {
        const auto earlier = before.find(tid);
        const double start = earlier == before.end() ? 0.0 : earlier->second.second;
        if (entry.first == "vello-player" || entry.first == "audio-callback")
            std::printf("  %-16s %8.3f ms CPU in 2 s\n", entry.first.c_str(), (entry.second - start) * 1000.0);
    }
}

#ifdef VELLO_PROGRAM_PATH
// Scheduler time of every thread of a process, in seconds.
double processSeconds(qint64 pid)
{
    double seconds = 0.0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + "/" + tid + "/schedstat");
        if (schedstat.open(QIODevice::ReadOnly))
            seconds += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

// The program as a user leaves it: started, window shown, nothing playing, no MIDI device.
void programIdle()
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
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
    const auto start = std::chrono::steady_clock::now();
    const double before = processSeconds(program.processId());
    program.waitForFinished(int(kMeasuredSeconds * 1000));
    const double after = processSeconds(program.processId());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (program.state() != QProcess::Running) {
        std::printf("idle cpu: the program ended\n");
        return;
    }
    std::printf("idle cpu: %.2f %% of a core (whole program, window shown offscreen, %.0f s)\n",
                100.0 * (after - before) / wall, wall);
    program.kill();
    program.waitForFinished();
}
#endif

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    PumpedAudioBackend::install();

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
        PacedAudioThread audio(*PumpedAudioBackend::current());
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
    programIdle();
#endif
    return 0;
}

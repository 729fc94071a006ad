#include "device/support/PrivatePulseServer.h"

#include "device/support/DeviceTestSupport.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>

PrivatePulseServer::PrivatePulseServer() = default;

PrivatePulseServer::~PrivatePulseServer()
{
    if (_pid <= 0)
        return;
    ::kill(pid_t(_pid), SIGTERM);
    waitFor([this] { return ::kill(pid_t(_pid), 0) != 0; }, 10000);
}

bool PrivatePulseServer::available() { return !QStandardPaths::findExecutable("pulseaudio").isEmpty(); }

bool PrivatePulseServer::start(QString* why)
{
    qputenv("XDG_RUNTIME_DIR", _runtime.path().toLocal8Bit());
    qunsetenv("PULSE_SERVER");
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", _home.path());
    server.setProcessEnvironment(environment);
    // A silent stream kept playing into the null sink holds it to short blocks: alone, the sink renders up
    // to 2 s at once, and a stream connecting then is not read for up to 2 s.
    server.start("pulseaudio", {"--daemonize=yes", "--exit-idle-time=-1", "-n",
                                "--load=module-native-protocol-unix auth-anonymous=1",
                                "--load=module-null-sink sink_name=capture",
                                "--load=module-null-source source_name=silence",
                                "--load=module-loopback source=silence sink=capture latency_msec=60 "
                                "source_dont_move=1 sink_dont_move=1",
                                "--load=module-always-sink"});
    // The daemonizing parent returns once the server is up.
    if (!server.waitForFinished(30000) || server.exitCode() != 0) {
        *why = "pulseaudio did not start: " + QString::fromLocal8Bit(server.readAllStandardError());
        return false;
    }
    QFile pidFile(_runtime.filePath("pulse/pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) {
        *why = "pulseaudio left no pid file";
        return false;
    }
    _pid = pidFile.readAll().trimmed().toLongLong();
    if (_pid <= 0) {
        *why = "pulseaudio left no pid";
        return false;
    }
    // The sink ran ahead before the silent stream joined; a suspend and resume restarts its clock.
    for (const char* suspend : {"1", "0"})
        if (QProcess::execute("pactl", {"suspend-sink", "capture", suspend}) != 0) {
            *why = "pactl could not reach the server";
            return false;
        }
    return true;
}

MonitorRecorder::~MonitorRecorder() { stop(); }

bool MonitorRecorder::start()
{
    // A low latency asked for on the monitor holds the null sink to short blocks. Without it the sink
    // renders up to 2 s at once whenever no stream asks for less, as while the ALSA plugin reconnects
    // after an underrun on a loaded machine, and the note is cut in two by seconds of silence.
    _parec.start("parec", {"-d", "capture.monitor", "--format=s16le", "--rate=44100", "--channels=2",
                           "--latency-msec=20"});
    return _parec.waitForStarted(10000);
}

QByteArray MonitorRecorder::recorded()
{
    _bytes += _parec.readAllStandardOutput();
    return _bytes;
}

void MonitorRecorder::stop()
{
    if (_parec.state() == QProcess::NotRunning)
        return;
    _parec.terminate();
    _parec.waitForFinished(10000);
    _bytes += _parec.readAllStandardOutput();
}

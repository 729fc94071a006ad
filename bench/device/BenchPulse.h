#pragma once

// A private PulseAudio server with a null sink named "capture" for the device benchmarks: the real
// PortAudio output plays into it at a sound card's pace. Found through XDG_RUNTIME_DIR; stopped by its pid.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

namespace bench {

class PulseServer
{
public:
    // Left to itself, a null sink with no stream renders up to 2 s of silence at once, and a stream that
    // connects then (as the ALSA plugin does after every underrun) is not read until the sink's clock has
    // caught up: no callback for up to 2 s. A silent stream of a null source kept playing into the sink
    // holds it to short blocks. keepSinkRunning false leaves the sink bare, to show the pauses.
    bool start(bool keepSinkRunning = true)
    {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty())
            return false;
        qputenv("XDG_RUNTIME_DIR", _runtime.path().toLocal8Bit());
        qunsetenv("PULSE_SERVER");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", _home.path());
        QStringList arguments{"--daemonize=yes", "--exit-idle-time=-1", "-n",
                              "--load=module-native-protocol-unix auth-anonymous=1",
                              "--load=module-null-sink sink_name=capture"};
        if (keepSinkRunning)
            arguments << "--load=module-null-source source_name=silence"
                      << "--load=module-loopback source=silence sink=capture latency_msec=60 "
                         "source_dont_move=1 sink_dont_move=1";
        arguments << "--load=module-always-sink";
        QProcess server;
        server.setProcessEnvironment(environment);
        server.start("pulseaudio", arguments);
        if (!server.waitForFinished(30000) || server.exitCode() != 0)
            return false;
        QFile pidFile(_runtime.filePath("pulse/pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return false;
        _pid = pidFile.readAll().trimmed().toLongLong();
        if (_pid <= 0)
            return false;
        // The sink ran ahead before the silent stream joined; a suspend and resume restarts its clock.
        if (keepSinkRunning && !QStandardPaths::findExecutable("pactl").isEmpty())
            for (const char* suspend : {"1", "0"})
                QProcess::execute("pactl", {"suspend-sink", "capture", suspend});
        return true;
    }

    ~PulseServer()
    {
        if (_pid > 0)
            ::kill(pid_t(_pid), SIGTERM);
    }

private:
    QTemporaryDir _runtime;
    QTemporaryDir _home;
    qint64 _pid = 0;
};

} // namespace bench

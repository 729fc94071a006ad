// A PulseAudio server of the test's own with a null sink named "capture": what plays to the default
// output is heard on "capture.monitor". Both the server and this process find it through
// XDG_RUNTIME_DIR, which start() points at a fresh folder.
#ifndef PRIVATE_PULSE_SERVER_H
#define PRIVATE_PULSE_SERVER_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivatePulseServer
{
public:
    PrivatePulseServer();
    // Stops the server by its pid.
    ~PrivatePulseServer();

    static bool available();
    // False (with the reason) when the server did not come up.
    bool start(QString* why);

private:
    QTemporaryDir _runtime;
    QTemporaryDir _home;
    qint64 _pid = 0;
};

// Records the null sink's monitor as 16-bit stereo at 44,100 Hz.
class MonitorRecorder
{
public:
    ~MonitorRecorder();
    bool start();
    // Bytes recorded so far (the event loop must run for them to arrive).
    QByteArray recorded();
    void stop();

private:
    QProcess _parec;
    QByteArray _bytes;
};

#endif

// Application tests: settings of their own per test process, the hand-pumped audio output in place of
// PortAudio, and a record clock the test sets.
#ifndef APP_TEST_H
#define APP_TEST_H

#include "device/Application.h"
#include "settings/VellophoneStudio.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class PumpedAudioBackend;

// The application with a record clock under the test's control.
class TestApplication : public Application
{
public:
    TestApplication();

    qint64 clockMs = 0;

protected:
    qint64 recordElapsedMs() const override { return clockMs; }
};

class AppTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The program's own settings store (a folder of this process only).
    static QSettings store();
    // Builds the application from the settings as they stand.
    TestApplication& makeApp();

    // The output the application opened, or null.
    static PumpedAudioBackend* output();
    // Runs the audio callback for frames frames (a whole number of the output's buffers).
    std::vector<short> pump(int frames);

    std::unique_ptr<TestApplication> app;
};

// A TONE channel 0 with one short note per beat over beats 0-15 in pattern 0 (16 beats long), placed
// twice in the playlist.
void fillSixteenBeatSong(Project& project);

// Holds a play worker inside compileStarted until the test lets it go, so that requests can be made while
// a compile is under way.
class CompileGate
{
public:
    explicit CompileGate(Application& application);
    // Blocks until a worker waits at the gate.
    void waitForWorker();
    void open();

private:
    // Ends the connection with the gate.
    QObject _context;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _workerWaiting = false;
    bool _open = false;
};

#endif

/*
 * Sets up the surroundings for application tests and the helpers they share. SetUpTestSuite()
 * redirects settings and audio output before an application exists; each test then starts from an
 * empty store and builds its application with makeApp(). pump() plays the part of the audio
 * callback in step with the render threads, and CompileGate stops a worker through a direct signal
 * connection.
 */
#include "AppTest.h"

#include "device/PumpedAudioBackend.h"
#include "device/Vellophone_Dual.h"
#include "device/Vellophone_Emu.h"
#include "model/Pattern.h"
#include "model/Track.h"

#include <QTemporaryDir>

#include <algorithm>

namespace {

// Qt's application object keeps referring to argc and argv, so they must outlive every
// TestApplication.
int g_argc = 1;
char g_name[] = "app_test";
char* g_argv[] = {g_name, nullptr};

} // namespace

TestApplication::TestApplication()
    : Application(g_argc, g_argv)
{
}

void AppTest::SetUpTestSuite()
{
    // A settings folder for this process: ctest runs test cases side by side.
    static QTemporaryDir settingsDir;
    // Must come before any QSettings is made, since setPath() does not affect existing objects.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PumpedAudioBackend::install();
}

void AppTest::SetUp()
{
    // Tests in one process share the folder, so values left by an earlier test are removed here.
    store().clear();
}

void AppTest::TearDown()
{
    app.reset();
}

QSettings AppTest::store()
{
    return QSettings(Vellophone_Studio::Organization, Vellophone_Studio::Application);
}

TestApplication& AppTest::makeApp()
{
    // Qt allows one application object at a time. Assigning alone would build the new one before
    // destroying the old.
    app.reset();
    app = std::make_unique<TestApplication>();
    return *app;
}

PumpedAudioBackend* AppTest::output()
{
    return PumpedAudioBackend::current();
}

std::vector<short> AppTest::pump(int frames)
{
    std::vector<short> mixed;
    PumpedAudioBackend* backend = output();
    if (!backend || !app)
        return mixed;
    // A failed cast leaves a null entry, which the loop below skips.
    std::vector<Vellophone_Emu*> emulators;
    Vellophone* device = app->vellophone();
    if (auto* pair = qobject_cast<Vellophone_Dual*>(device)) {
        emulators = {qobject_cast<Vellophone_Emu*>(pair->vellophone1()),
                     qobject_cast<Vellophone_Emu*>(pair->vellophone2())};
    } else {
        emulators = {qobject_cast<Vellophone_Emu*>(device)};
    }
    // As PortAudio does, one buffer at a time; unlike PortAudio, only once every device pulled from has
    // its next half ready, so that no buffer is an underrun.
    const int perBuffer = backend->framesPerBuffer();
    for (int done = 0; done < frames; done += perBuffer) {
        for (Vellophone_Emu* emulator : emulators) {
            // An inactive device is not waited for. On a time-out the test fails and gets the
            // samples mixed so far.
            if (emulator && emulator->active() && !emulator->waitUntilReadable(20000)) {
                ADD_FAILURE() << "the render thread did not deliver a half";
                return mixed;
            }
        }
        const std::vector<short> chunk = backend->pump(std::min(perBuffer, frames - done));
        mixed.insert(mixed.end(), chunk.begin(), chunk.end());
    }
    return mixed;
}

void fillSixteenBeatSong(Project& project)
{
    project.addChannel();
    Track* track = project.getPattern(0)->getTrack(0);
    // Keys run 60 to 71 and then 60 to 63, each half a beat long, which leaves a gap before the
    // next note.
    for (int beat = 0; beat < 16; ++beat)
        track->addItem(float(beat), Note(60 + beat % 12, 0.5f, 100));
    project.playlist().addItem(0.0f, 0);
    project.playlist().addItem(16.0f, 0);
}

CompileGate::CompileGate(Application& application)
{
    // Direct: runs on the worker's thread, before its compile.
    QObject::connect(
        &application, &Application::compileStarted, &_context,
        [this] {
            std::unique_lock<std::mutex> lock(_mutex);
            // The flags, not the notifications, carry the state, so neither side misses the other
            // by arriving first. Waiting releases the mutex, which lets open() in.
            _workerWaiting = true;
            _changed.notify_all();
            _changed.wait(lock, [this] { return _open; });
        },
        Qt::DirectConnection);
}

void CompileGate::waitForWorker()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [this] { return _workerWaiting; });
}

void CompileGate::open()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Never set back: once open, the gate lets later compiles straight through.
    _open = true;
    _changed.notify_all();
}

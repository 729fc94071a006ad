#include "AppTest.h"

#include "device/PumpedAudioBackend.h"
#include "model/Pattern.h"
#include "model/Track.h"

#include <QTemporaryDir>

namespace {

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
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PumpedAudioBackend::install();
}

void AppTest::SetUp()
{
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
    PumpedAudioBackend* backend = output();
    return backend ? backend->pump(frames) : std::vector<short>();
}

void fillSixteenBeatSong(Project& project)
{
    project.addChannel();
    Track* track = project.getPattern(0)->getTrack(0);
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
    _open = true;
    _changed.notify_all();
}

/*
 * Builds an application on a hand-pumped audio output and a fake MIDI library, and a main window
 * when a test first asks for one. The settings path and the offscreen platform are set for the
 * whole suite before an application exists; SetUp() then makes the MIDI fake and the application,
 * and TearDown() takes them down with the window first. Tests move time on themselves: pump() runs
 * the audio callback and waitFor() turns the event loop.
 */
#include "WindowTest.h"

#include "device/PumpedAudioBackend.h"
#include "device/Vellophone_Dual.h"
#include "device/Vellophone_Emu.h"
#include "settings/VellophoneStudio.h"
#include "midi/FakeMIDIBackend.h"
#include "midi/MIDIInput.h"
#include "ui/main/MdiArea.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/transport/TopWidget.h"

#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

// Qt keeps using the argument count and vector for as long as the application lives, so they have
// static storage and are shared by the applications built one after another.
int g_argc = 1;
char g_name[] = "window_test";
char* g_argv[] = {g_name, nullptr};

} // namespace

TestApplication::TestApplication()
    : Application(g_argc, g_argv)
{
}

CountingMainWindow::CountingMainWindow(Application* application)
    : MainWindow(nullptr, application)
{
}

void CountingMainWindow::doUpdate()
{
    ++doUpdates;
    MainWindow::doUpdate();
}

void CountingMainWindow::channelSettingsUpdated()
{
    ++settingsUpdates;
    MainWindow::channelSettingsUpdated();
}

void WindowTest::SetUpTestSuite()
{
    // ctest runs test cases side by side: a settings folder for this process alone.
    static QTemporaryDir settingsDir;
    // setPath() does not reach QSettings objects that already exist, so it comes before the first
    // store().
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    // The platform plugin is chosen while the application is constructed; set later, this would
    // have no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PumpedAudioBackend::install();
}

void WindowTest::SetUp()
{
    store().clear();
    midi = new FakeMIDIBackend;
    MIDIInput::setBackend(midi);
    app = std::make_unique<TestApplication>();
}

void WindowTest::TearDown()
{
    // The window was built on the application and has to go while that still exists.
    closeWindow();
    // A transport bar alone takes the MIDI input without closing it.
    MIDIInput::destroy();
    MIDIInput::setBackend(nullptr);
    app.reset();
}

QSettings WindowTest::store()
{
    return QSettings(Vellophone_Studio::Organization, Vellophone_Studio::Application);
}

void WindowTest::addMIDIDevice(const QString& name)
{
    // ASSERT returns from this helper alone: the test is marked as failed but its body runs on.
    ASSERT_NE(midi, nullptr) << "the MIDI input was already taken";
    midi->addDevice(name, true);
}

CountingMainWindow& WindowTest::window()
{
    if (!mainWindow) {
        mainWindow = std::make_unique<CountingMainWindow>(app.get());
        // The input took the fake over.
        midi = nullptr;
    }
    return *mainWindow;
}

CountingMainWindow& WindowTest::shownWindow()
{
    CountingMainWindow& shown = window();
    shown.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&shown));
    // The start-up work follows the first paint.
    EXPECT_TRUE(waitFor([&] { return shown.isStarted(); }));
    return shown;
}

QMdiSubWindow* WindowTest::subWindowOf(const QWidget* widget)
{
    for (QMdiSubWindow* sub : window().area()->subWindowList()) {
        if (sub->widget() == widget)
            return sub;
    }
    return nullptr;
}

QMdiSubWindow* WindowTest::subWindowTitled(const QString& title)
{
    for (QMdiSubWindow* sub : window().area()->subWindowList()) {
        if (sub->windowTitle() == title)
            return sub;
    }
    return nullptr;
}

QPushButton* WindowTest::transportButton(const char* name)
{
    return window().topWidget()->findChild<QPushButton*>(QLatin1String(name));
}

void WindowTest::acceptSettings()
{
    window().settingsTriggered();
    QMdiSubWindow* settings = window().area()->activeSubWindow();
    ASSERT_NE(settings, nullptr);
    auto* dialog = qobject_cast<SettingsDialog*>(settings->widget());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
}

void WindowTest::closeWindow()
{
    if (!mainWindow)
        return;
    mainWindow.reset();
}

PumpedAudioBackend* WindowTest::output()
{
    return PumpedAudioBackend::current();
}

void WindowTest::pump(int frames)
{
    PumpedAudioBackend* backend = output();
    if (!backend || !app)
        return;
    std::vector<Vellophone_Emu*> emulators;
    Vellophone* device = app->vellophone();
    if (auto* pair = qobject_cast<Vellophone_Dual*>(device)) {
        emulators = {qobject_cast<Vellophone_Emu*>(pair->vellophone1()),
                     qobject_cast<Vellophone_Emu*>(pair->vellophone2())};
    } else {
        emulators = {qobject_cast<Vellophone_Emu*>(device)};
    }
    // At least one frame a turn: with a buffer size of 0 the loop below would never advance.
    const int perBuffer = std::max(1, backend->framesPerBuffer());
    for (int done = 0; done < frames; done += perBuffer) {
        for (Vellophone_Emu* emulator : emulators) {
            // Both halves of a dual device must be ready before a buffer is pulled. A device that
            // is not an emulator is null after the cast and is not waited for, nor is an inactive
            // one.
            if (emulator && emulator->active() && !emulator->waitUntilReadable(20000)) {
                ADD_FAILURE() << "the render thread did not deliver a half";
                return;
            }
        }
        // The last buffer may be short: 1200 frames at 512 a buffer are pumped as 512, 512 and
        // 176.
        backend->pump(std::min(perBuffer, frames - done));
    }
}

bool WindowTest::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Tested before the deadline, so a condition that already holds succeeds without an event
    // being handled.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

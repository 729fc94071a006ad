// The shared fixture of the widget tests: an application over the hand-pumped audio output, the fake
// MIDI library, settings of the test's own, and a main window whose refreshes are counted. Later windows'
// tests build on it: hand an editor the window's context, push a command, then look at the project, the undo
// stack and doUpdates().
#pragma once

#include "device/Application.h"
#include "ui/main/MainWindow.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class FakeMIDIBackend;
class QMdiSubWindow;
class QPushButton;
class PumpedAudioBackend;

// The application a test builds (the command line is a fixed program name).
class TestApplication : public Application
{
public:
    TestApplication();
};

// Counts the full refreshes and the settings refreshes that commands and seeks ask for.
class CountingMainWindow : public MainWindow
{
public:
    explicit CountingMainWindow(Application* app);

    void doUpdate() override;
    void channelSettingsUpdated() override;

    int doUpdates = 0;
    int settingsUpdates = 0;
};

class WindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The program's settings store, private to this test process and empty at the start of each test.
    static QSettings store();
    // MIDI input devices the next window (or transport bar) finds; call before window().
    void addMIDIDevice(const QString& name);

    // Built on first use, not yet shown.
    CountingMainWindow& window();
    // Shows the window: the first show sets the device up again and loads the PSG template.
    CountingMainWindow& shownWindow();
    void closeWindow();

    // The sub-window of the main window's editor area that holds widget, or null.
    QMdiSubWindow* subWindowOf(const QWidget* widget);
    // The first sub-window of the editor area with that title, or null.
    QMdiSubWindow* subWindowTitled(const QString& title);
    // A button of the transport bar by its object name ("playButton", "stopButton", ...), or null.
    QPushButton* transportButton(const char* name);
    // Opens the settings window and clicks its OK, as it stands: the playback device is built again.
    void acceptSettings();

    // What the main window makes its editors with; editors a test builds on their own take it too.
    EditContext& context() { return *window().editContext(); }
    Project& project() { return app->project(); }
    QUndoStack& undoStack() { return *app->undoStack(); }
    int doUpdates() { return window().doUpdates; }

    // The pumped output the application opened, or null.
    static PumpedAudioBackend* output();
    // Runs the audio callback for `frames` frames, one buffer at a time, each once the devices are ready.
    void pump(int frames);

    // Runs the event loop until the condition holds; false after the time-out.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

    std::unique_ptr<TestApplication> app;
    std::unique_ptr<CountingMainWindow> mainWindow;
    // Owned by the MIDI input once a window takes it; null then.
    FakeMIDIBackend* midi = nullptr;
};

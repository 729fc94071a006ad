#pragma once

// The program a window benchmark runs: offscreen, with settings of its own, audio pumped by hand and no MIDI
// devices, so that a figure does not depend on the desktop, the sound server or the user's settings.
// Header-only, like BenchTiming.h.

#include "device/Application.h"
#include "device/PumpedAudioBackend.h"
#include "midi/FakeMIDIBackend.h"
#include "midi/MIDIInput.h"

#include <QEvent>
#include <QObject>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QtWidgets/qtestsupport_widgets.h>

namespace bench {

// What has to be in place before the application is made.
class OffscreenEnvironment
{
public:
    OffscreenEnvironment()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        PumpedAudioBackend::install();
        MIDIInput::setBackend(new FakeMIDIBackend);
    }

private:
    QTemporaryDir m_settingsDir;
};

// The application in that environment; the settings folder outlives it.
class OffscreenApplication : private OffscreenEnvironment, public Application
{
public:
    OffscreenApplication(int& argc, char** argv)
        : Application(argc, argv)
    {
    }
};

// Makes window the application's main window and shows it at size; false if it never appears.
template <typename Window>
bool showMainWindow(Application& app, Window& window, const QSize& size)
{
    app.setWindow(&window);
    window.resize(size);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Counts the paints of the widgets it filters the events of: proof that a step was painted, not just queued.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

} // namespace bench

// Quitting while everything runs: the MIDI poller reading a keyboard, a song playing, renders and an
// upload compiling. The window joins its threads and closes the MIDI library, then the application
// closes the audio output: nothing is left running or reading what has gone.
#include "WindowTest.h"
#include "../support/ModalAnswer.h"

#include "device/PumpedAudioBackend.h"
#include "device/Vellophone.h"
#include "midi/FakeMIDIBackend.h"
#include "midi/MIDIInput.h"
#include "model/Pattern.h"
#include "model/Track.h"
#include "ui/transport/TopWidget.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer: its own threads (the raster painter's fill pool, behind every
// shown window and dialog) hand memory over through futexes that the tool cannot see. Only accesses made
// by instrumented code, ours, are checked.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif

namespace {

// What was shut down, in order, across threads.
struct ShutdownLog {
    std::mutex mutex;
    QStringList entries;
    void add(const QString& entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.append(entry);
    }
    QStringList all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
};

ShutdownLog shutdownLog;

class LoggingMIDIBackend : public FakeMIDIBackend
{
public:
    int close() override
    {
        shutdownLog.add(QStringLiteral("MIDI closed"));
        return FakeMIDIBackend::close();
    }
    int terminate() override
    {
        shutdownLog.add(QStringLiteral("MIDI terminated"));
        return FakeMIDIBackend::terminate();
    }
};

long message(int status, int data1, int data2)
{
    return long(status | (data1 << 8) | (data2 << 16));
}

class QuitTest : public WindowTest
{
};

TEST_F(QuitTest, QuittingJoinsEveryThreadAndClosesMIDIBeforeAudio)
{
    QTemporaryDir folder;
    auto* keyboard = new LoggingMIDIBackend;
    keyboard->addDevice(QStringLiteral("Keys"), true);
    MIDIInput::setBackend(keyboard);
    midi = nullptr;
    shownWindow();
    ASSERT_EQ(keyboard->openDevice(), 0);

    Track* track = project().getFrontPattern()->getTrack(0);
    for (int i = 0; i < 64; ++i)
        track->addItem(float(i) / 2.0f, Note(60 + i % 12, 0.5f, 100));
    QTest::mouseClick(window().topWidget()->findChild<QPushButton*>(QStringLiteral("playButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return app->vellophone()->isPlaying(); }));

    // Keys keep arriving on the poller thread until the very end.
    for (int i = 0; i < 20; ++i)
        keyboard->push({message(0x90, 48 + i, 90), message(0x80, 48 + i, 0)});

    const QString first = folder.filePath(QStringLiteral("first.vgm"));
    const QString second = folder.filePath(QStringLiteral("second.vgm"));
    answerFileDialog(first);
    window().findChild<QAction*>(QStringLiteral("actionRender"))->trigger();
    answerFileDialog(second);
    window().findChild<QAction*>(QStringLiteral("actionRender"))->trigger();
    QMetaObject::invokeMethod(window().topWidget(), "uploadClicked");

    ASSERT_TRUE(window().close());
    closeWindow();
    // The window is gone: every render it started has ended and written its file, and the MIDI library
    // is closed while the audio output is still open.
    EXPECT_EQ(QFile(first).size() > 0 && QFile(second).size() > 0, true);
    EXPECT_EQ(shutdownLog.all(), QStringList({"MIDI closed", "MIDI terminated"}));
    EXPECT_NE(output(), nullptr);

    app.reset();
    EXPECT_EQ(output(), nullptr);
}

} // namespace

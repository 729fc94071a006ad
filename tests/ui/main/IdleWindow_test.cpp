// Left alone with nothing playing, the program runs no timer that would wake its event loop: nothing
// repaints what does not change. Every object of the process is looked at, not only the window's: a timer
// held by value has no parent.
#include "WindowTest.h"

#include "device/CompileService.h"
#include "device/Vellophone.h"
#include "model/Pattern.h"
#include "model/Track.h"
#include "settings/VellophoneStudio.h"
#include "ui/main/MdiArea.h"
#include "ui/player/Player.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QFile>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

// Qt's hook table, the one object inspectors use; Qt exports it but declares it in a private header.
extern "C" Q_DECL_IMPORT quintptr qtHookData[];

namespace {

// Every QObject alive in the process: a QObject calls the add hook from its constructor and the remove
// hook from its destructor, on its own thread. Installed once, before the first application is made, for
// the life of the process.
class LiveObjects
{
public:
    // False where Qt's table has no such hooks.
    static bool install()
    {
        static const bool installed = [] {
            if (qtHookData[Version] < 1 || qtHookData[Size] <= RemoveObject)
                return false;
            previousAdd = reinterpret_cast<Callback>(qtHookData[AddObject]);
            previousRemove = reinterpret_cast<Callback>(qtHookData[RemoveObject]);
            qtHookData[AddObject] = reinterpret_cast<quintptr>(&added);
            qtHookData[RemoveObject] = reinterpret_cast<quintptr>(&removed);
            return true;
        }();
        return installed;
    }

    static void forEach(const std::function<void(QObject*)>& visit)
    {
        // Held throughout: an object that goes on another thread waits in its destructor meanwhile.
        std::lock_guard<std::mutex> lock(mutex());
        for (QObject* object : objects())
            visit(object);
    }

private:
    // The slots of the table (its version 3, Qt 6.4).
    enum Hook { Version = 0, Size = 1, AddObject = 3, RemoveObject = 4 };
    using Callback = void (*)(QObject*);

    // Never destroyed: objects may go after static destruction has begun.
    static std::mutex& mutex()
    {
        static auto* lock = new std::mutex;
        return *lock;
    }
    static std::unordered_set<QObject*>& objects()
    {
        static auto* set = new std::unordered_set<QObject*>;
        return *set;
    }
    static void added(QObject* object)
    {
        {
            std::lock_guard<std::mutex> lock(mutex());
            objects().insert(object);
        }
        if (previousAdd)
            previousAdd(object);
    }
    static void removed(QObject* object)
    {
        {
            std::lock_guard<std::mutex> lock(mutex());
            objects().erase(object);
        }
        if (previousRemove)
            previousRemove(object);
    }

    static inline Callback previousAdd = nullptr;
    static inline Callback previousRemove = nullptr;
};

// The timers of the main thread's objects that fire within a minute, as "class name of parent (interval
// ms)". Qt's pixmap cache is left out: it looks for pixmaps to drop every 30 s while it holds any.
std::string wakingTimers()
{
    constexpr int kMinuteMs = 60000;
    QThread* main = QCoreApplication::instance()->thread();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(main);
    QStringList found;
    LiveObjects::forEach([&](QObject* object) {
        if (object->thread() != main)
            return;
        const QLatin1String className(object->metaObject()->className());
        for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(object)) {
            if (timer.interval >= kMinuteMs || className == QLatin1String("QPMCache"))
                continue;
            QString name = className + QLatin1Char(' ') + object->objectName();
            if (const QObject* parent = object->parent())
                name += QStringLiteral(" of ") + QLatin1String(parent->metaObject()->className());
            found.append(QStringLiteral("%1 (%2 ms)").arg(name).arg(timer.interval));
        }
    });
    return found.join(QStringLiteral(", ")).toStdString();
}

class IdleWindowTest : public WindowTest
{
protected:
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        hooked = LiveObjects::install();
    }
    void SetUp() override
    {
        ASSERT_TRUE(hooked) << "Qt's hook table cannot list the process's objects";
        WindowTest::SetUp();
    }

    // A song of one bar with a one-beat note at its start: it ends by itself after 2 s at tempo 120.
    void oneBarSong()
    {
        project().setPlayMode(Project::SONG);
        project().setTempo(120);
        project().getPattern(0)->getTrack(0)->addItem(0.0f, Note(60, 1.0f, 100));
        if (project().playlist().items().isEmpty())
            project().playlist().addItem(0.0f, 0);
        window().doUpdate();
    }

    // What the transport's play button offers: "Pause" while a song plays.
    std::string playButtonName() { return transportButton("playButton")->accessibleName().toStdString(); }

    // The tool a menu action opens, once it is the active sub-window's widget.
    template <typename Tool>
    Tool* openTool(const char* action)
    {
        window().findChild<QAction*>(QLatin1String(action))->trigger();
        QMdiSubWindow* active = window().area()->activeSubWindow();
        return active ? qobject_cast<Tool*>(active->widget()) : nullptr;
    }

    static inline bool hooked = false;
};

} // namespace

TEST_F(IdleWindowTest, NoTimerRunsOnceASongHasEndedByItself)
{
    shownWindow();
    oneBarSong();
    // What the first show and the layout left to do is done in a few turns of the event loop.
    EXPECT_TRUE(waitFor([&] { return wakingTimers().empty(); })) << wakingTimers();

    QSignalSpy ended(app.get(), &Application::stopped);
    window().play(false);
    app->waitForWorkers();
    ASSERT_TRUE(app->isPlaying());
    EXPECT_FALSE(wakingTimers().empty()) << "the position display follows the song";
    for (int second = 0; second < 4 && app->isPlaying(); ++second)
        pump(44100);
    // The end reaches the window through the event loop.
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
    EXPECT_TRUE(waitFor([&] { return wakingTimers().empty(); }, 3000)) << wakingTimers();

    // Played again and stopped: the same.
    window().play(false);
    app->waitForWorkers();
    pump(4410);
    window().stop();
    EXPECT_TRUE(waitFor([&] { return wakingTimers().empty(); }, 3000)) << wakingTimers();
}

// Play with nothing to play, as the program starts (an empty pattern, an empty playlist): there is nothing
// to hear or follow, and it is over at once.
TEST_F(IdleWindowTest, PlayWithNothingToPlayIsOverAtOnce)
{
    shownWindow();
    for (const Project::PlayMode mode : {Project::PATTERN, Project::SONG}) {
        SCOPED_TRACE(mode == Project::PATTERN ? "pattern mode" : "song mode");
        project().setPlayMode(mode);
        window().doUpdate();
        QSignalSpy ended(app.get(), &Application::stopped);
        QTest::mouseClick(transportButton("playButton"), Qt::LeftButton);
        app->waitForWorkers();
        pump(4410);
        EXPECT_TRUE(waitFor([&] { return ended.count() == 1; }, 5000)) << "still playing nothing";
        EXPECT_FALSE(app->isPlaying());
        EXPECT_EQ(playButtonName(), "Play");
        EXPECT_TRUE(waitFor([&] { return wakingTimers().empty(); }, 3000)) << wakingTimers();
    }
}

// OK in the settings builds the playback device again, and what it played is gone with it: the window and
// the media player stop following it, and the transport offers Play again.
TEST_F(IdleWindowTest, NoTimerRunsOnceTheSettingsHaveReplacedThePlayingDevice)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    shownWindow();
    oneBarSong();
    // The song as a file of its own, for the media player.
    const QString songFile = folder.filePath(QStringLiteral("song.vgm"));
    {
        CompileService::Job job = CompileService::snapshot(project(), Vellophone_Studio::profileFromSettings());
        QFile file(songFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CompileService::compile(job).bytes);
    }

    struct Case {
        const char* what;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"the song playing",
         [&] {
             QTest::mouseClick(transportButton("playButton"), Qt::LeftButton);
             app->waitForWorkers();
             pump(4410);
             ASSERT_TRUE(app->isPlaying());
         }},
        // Whether or not its compile has ended when the settings are accepted.
        {"Play just pressed", [&] { QTest::mouseClick(transportButton("playButton"), Qt::LeftButton); }},
        {"the media player playing the song's file",
         [&] {
             auto* player = openTool<Player>("actionMediaPlayer");
             ASSERT_NE(player, nullptr);
             player->openFiles_({songFile}, true);
             player->play(0);
             ASSERT_TRUE(player->isPlaying());
             pump(4410);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.start();
        EXPECT_FALSE(wakingTimers().empty());
        acceptSettings();
        EXPECT_TRUE(waitFor([&] { return wakingTimers().empty(); }, 3000)) << wakingTimers();
        EXPECT_FALSE(app->isPlaying());
        EXPECT_EQ(playButtonName(), "Play");
    }
}

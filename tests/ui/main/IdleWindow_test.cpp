// Left alone with nothing playing, the window runs no timer of its own: nothing wakes the event loop to
// repaint what does not change.
#include "WindowTest.h"

#include "device/Vellophone.h"
#include "model/Pattern.h"
#include "model/Track.h"

#include <QAbstractEventDispatcher>
#include <QSignalSpy>
#include <QStringList>

#include <string>

namespace {

// Every timer registered for the window or an object under it, as "class name (interval ms)".
std::string runningTimers(QObject& root)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QList<QObject*> objects = root.findChildren<QObject*>();
    objects.prepend(&root);
    QStringList found;
    for (QObject* object : objects) {
        for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(object)) {
            found.append(QStringLiteral("%1 %2 (%3 ms)")
                             .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName())
                             .arg(timer.interval));
        }
    }
    return found.join(QStringLiteral(", ")).toStdString();
}

class IdleWindowTest : public WindowTest
{
protected:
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
};

} // namespace

TEST_F(IdleWindowTest, NoTimerRunsOnceASongHasEndedByItself)
{
    shownWindow();
    oneBarSong();
    // What the first show and the layout left to do is done in a few turns of the event loop.
    EXPECT_TRUE(waitFor([&] { return runningTimers(window()).empty(); })) << runningTimers(window());

    QSignalSpy ended(app.get(), &Application::stopped);
    window().play(false);
    app->waitForWorkers();
    ASSERT_TRUE(app->isPlaying());
    EXPECT_FALSE(runningTimers(window()).empty()) << "the position display follows the song";
    for (int second = 0; second < 4 && app->isPlaying(); ++second)
        pump(44100);
    // The end reaches the window through the event loop.
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }));
    EXPECT_TRUE(waitFor([&] { return runningTimers(window()).empty(); }, 3000)) << runningTimers(window());

    // Played again and stopped: the same.
    window().play(false);
    app->waitForWorkers();
    pump(4410);
    window().stop();
    EXPECT_TRUE(waitFor([&] { return runningTimers(window()).empty(); }, 3000)) << runningTimers(window());
}

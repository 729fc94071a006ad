#include "PlaylistTest.h"

#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

void PlaylistTest::SetUp()
{
    WindowTest::SetUp();
    // The playlist as the program shows it: in the main window, which refreshes it after every edit.
    window().resize(1600, 1000);
    shownWindow();
    window().loadEmptyTemplate();
    playlistWidget = window().findChild<PlaylistWidget*>();
    ASSERT_NE(playlistWidget, nullptr);
    Project& song = project();
    while (song.channelCount() < 1)
        song.addChannel();
    song.getPattern(0)->getTrack(0)->addItem(0.0f, Note(60, 1.0f, 100));
    song.getPattern(1)->getTrack(0)->addItem(1.0f, Note(64, 1.0f, 100));
    refresh();
}

void PlaylistTest::TearDown()
{
    playlistWidget = nullptr;
    WindowTest::TearDown();
}

Playlist::Item* PlaylistTest::place(float time, int pattern)
{
    playlist().addItem(time, pattern);
    refresh();
    return playlist().items().last();
}

void PlaylistTest::hover(QPoint at)
{
    QTest::mouseMove(editor(), at);
}

void PlaylistTest::click(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    hover(at);
    QTest::mouseClick(editor(), button, modifiers, at);
}

void PlaylistTest::drag(QPoint from, QPoint to)
{
    hover(from);
    QTest::mousePress(editor(), Qt::LeftButton, {}, from);
    QTest::mouseMove(editor(), (from + to) / 2);
    QTest::mouseMove(editor(), to);
    QTest::mouseRelease(editor(), Qt::LeftButton, {}, to);
}

void PlaylistTest::pressMarker(float time, int lane)
{
    // The ruler grows by a lane per stacked marker once it has painted them.
    EXPECT_TRUE(waitFor([&] { return header()->height() >= GanttHeaderWidget::LANE_HEIGHT * (lane + 2); }));
    const QPoint at(int(time * kCell) + 4, header()->height() - GanttHeaderWidget::LANE_HEIGHT * lane - 10);
    QTest::mouseClick(header(), Qt::LeftButton, Qt::ShiftModifier, at);
}

void PlaylistTest::whenPopup(const std::function<void(QWidget*)>& act)
{
    // Goes with the application at the end of the test at the latest, and gives up after a while.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, waited] {
        if (waited.hasExpired(5000)) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            popup = QApplication::activeModalWidget();
        if (!popup)
            return;
        timer->stop();
        timer->deleteLater();
        act(popup);
    });
    timer->start();
}

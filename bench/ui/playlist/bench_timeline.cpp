// The playlist window at 1920 x 1080 on a song of 500 placements (38 patterns) and 100 song-wide changes,
// inside the main window as the program shows it:
//   - a full paint (what every edit costs) and a partial paint (the 33 ms frame while the song plays);
//   - an area selection of all 500 placements, then a drag of them by 60 mouse moves as fast as they go, each
//     move pushing one command for the whole selection (merged into the drag's one undo step) and painted
//     before the next: the frames per second that the drag sustains.
// Times are given by the wall clock and by the processor time of the thread: the machine is shared, and
// the second does not count the time that others held the processor.
// Each figure is the mean over its runs; the last line is the drag's frame rate.
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Playlist.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/main/MainWindow.h"
#include "ui/playlist/PlaylistWidget.h"
#include "ui/timeline/GanttEditorWidget.h"
#include "ui/timeline/GanttWidget.h"

#include "BenchTiming.h"
#include "BenchWindow.h"

#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

constexpr int kPatterns = 38;
constexpr int kItems = 500;
constexpr int kMarkersPerKind = 20;
constexpr int kPaintRuns = 30;
constexpr int kDragMoves = 60;
constexpr int kCell = 24;

void fillSong(Project& project)
{
    while (project.channelCount() < 4)
        project.addChannel();
    for (int p = 0; p < kPatterns; ++p) {
        Track* track = project.getPattern(p)->getTrack(p % 4);
        for (int n = 0; n < 16; ++n)
            track->addItem(n * 0.25f, Note(48 + n, 0.25f, 100));
    }
    // A free beat at the start of every row, then a four-beat bar every five beats.
    for (int i = 0; i < kItems; ++i)
        project.playlist().addItem(1.0f + 5.0f * (i / kPatterns), i % kPatterns);
    Playlist& playlist = project.playlist();
    for (int k = 0; k < kMarkersPerKind; ++k) {
        const float time = 3.0f * k;
        playlist.addLFOChange(time, k % 9);
        playlist.addNoiseFrequencyChange(time + 0.5f, k);
        playlist.addEnvelopeFrequencyChange(time + 1.0f, 100 * k);
        playlist.addEnvelopeShapeChange(time + 1.0f, SSGEnvelopeSettings());
        playlist.addUserToneChange(time + 2.0f, OPLSettings());
    }
    project.setPlayMode(Project::SONG);
}

// The mean wall and processor time of one run of work.
bench::StepTime millisecondsOf(const std::function<void()>& work, int runs)
{
    const bench::StepTime all = bench::measure([&] {
        for (int i = 0; i < runs; ++i)
            work();
    });
    return {all.wallMs / runs, all.cpuMs / runs};
}

} // namespace

int main(int argc, char** argv)
{
    bench::OffscreenApplication app(argc, argv);
    int status = 0;
    {
        MainWindow window(nullptr, &app);
        if (!bench::showMainWindow(app, window, {2600, 1500})
            || !QTest::qWaitFor([&] { return window.isStarted(); }, 20000))
            return 1;
        auto* playlist = window.findChild<PlaylistWidget*>();
        if (!playlist)
            return 1;
        // The sub-window around it grows until the playlist itself is 1920 x 1080.
        auto* frame = qobject_cast<QMdiSubWindow*>(playlist->parentWidget());
        for (int i = 0; i < 3 && frame && playlist->size() != QSize(1920, 1080); ++i) {
            frame->resize(frame->size() + (QSize(1920, 1080) - playlist->size()));
            QCoreApplication::processEvents();
        }
        std::printf("playlist window: %d x %d\n", playlist->width(), playlist->height());

        fillSong(app.project());
        window.doUpdate();
        QTest::qWait(50);

        const bench::StepTime full = millisecondsOf(
            [&] {
                playlist->doUpdate(8.0f, true);
                playlist->repaint();
            },
            kPaintRuns);
        std::printf("full paint: %.2f ms, processor %.2f ms (%d placements, %d changes)\n", full.wallMs, full.cpuMs,
                    kItems, 5 * kMarkersPerKind);
        float position = 0.0f;
        const bench::StepTime partial = millisecondsOf(
            [&] {
                position += 0.066f;
                playlist->doUpdate(position, false);
                playlist->repaint();
            },
            kPaintRuns);
        std::printf("partial paint: %.2f ms, processor %.2f ms\n", partial.wallMs, partial.cpuMs);

        GanttWidget* gantt = playlist->ganttWidget();
        GanttEditorWidget* editor = gantt->editorWidget();
        const QPoint corner(kCell / 2, kCell / 2);
        const QPoint farCorner(editor->width() - 2, kPatterns * kCell - 2);
        QElapsedTimer timer;
        timer.start();
        QTest::mouseMove(editor, corner);
        QTest::mousePress(editor, Qt::LeftButton, {}, corner);
        QTest::mouseMove(editor, farCorner);
        QTest::mouseRelease(editor, Qt::LeftButton, {}, farCorner);
        QCoreApplication::processEvents();
        std::printf("area selection: %.2f ms, %lld placements selected\n", timer.nsecsElapsed() / 1e6,
                    static_cast<long long>(gantt->selectedItems().size()));
        if (gantt->selectedItems().size() != kItems)
            status = 1;

        // Grab the first bar of row 0 and move a little at every move, painting in between.
        QPoint at(3 * kCell, kCell / 2);
        QTest::mouseMove(editor, at);
        QTest::mousePress(editor, Qt::LeftButton, {}, at);
        Playlist::Item* grabbed = app.project().playlist().items().first();
        const float grabbedAt = grabbed->time();
        bench::PaintCounter counter;
        editor->installEventFilter(&counter);
        timer.restart();
        const double dragStart = bench::threadCpuMs();
        for (int i = 0; i < kDragMoves; ++i) {
            at.rx() += 4;
            QTest::mouseMove(editor, at);
            QCoreApplication::processEvents();
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double cpuSeconds = (bench::threadCpuMs() - dragStart) / 1e3;
        editor->removeEventFilter(&counter);
        QTest::mouseRelease(editor, Qt::LeftButton, {}, at);
        const float moved = grabbed->time() - grabbedAt;
        std::printf("drag: %d moves of %d placements in %.3f s, %d paint events, moved %.0f beats, %d undo step(s)\n",
                    kDragMoves, kItems, seconds, counter.paints, moved, app.undoStack()->count());
        if (counter.paints < kDragMoves || moved <= 0.0f || app.undoStack()->count() != 1)
            status = 1;
        std::printf("drag frame rate: %.1f fps, %.1f fps by processor time (each move painted)\n", kDragMoves / seconds,
                    kDragMoves / cpuSeconds);
    }
    app.setWindow(nullptr);
    return status;
}

// The piano roll on a large track: a full paint at 1920 x 1080 of 10,000 notes and 100 settings-change
// markers, then a drag of 500 selected notes by 120 mouse moves, each handled and painted before the next.
// Prints the full paint's median and worst time (and the first one's, which also takes the cached pictures'
// memory from the system), the frames per second the drag sustains (moves handled and painted per second,
// and the slowest frame), and what the undo stack gained over the drag: one merged step holding one change
// per dragged note, not one per move. The machine is shared: the median is the figure to read.
// BENCH_ROUNDS=1 prints each paint, BENCH_PARTS=1 each part's own full paint.
#include "midi/MIDIInput.h"
#include "model/ChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MdiArea.h"
#include "ui/pianoroll/NoteDragCommand.h"
#include "ui/pianoroll/PianoRollKeysWidget.h"
#include "ui/pianoroll/PianoRollVelocitiesWidget.h"
#include "ui/pianoroll/PianoRollWidget.h"
#include "ui/timeline/GanttEditorWidget.h"
#include "ui/timeline/GanttWidget.h"

#include "BenchWindow.h"

#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kNotes = 10000;
constexpr int kMarkers = 100;
constexpr int kSelected = 500;
constexpr int kMoves = 120;
constexpr int kPaintRounds = 9;

} // namespace

int main(int argc, char** argv)
{
    bench::OffscreenApplication app(argc, argv);
    std::vector<double> paints;
    double fps = 0.0, slowestMoveMs = 0.0;
    int stepsAdded = 0, changesHeld = 0;
    {
        MainWindow window(nullptr, &app);
        if (!bench::showMainWindow(app, window, {2200, 1400}))
            return 1;
        QTest::qWait(50);

        window.pianoRollTriggered(0, true);
        QMdiSubWindow* subWindow = window.area()->activeSubWindow();
        auto* roll = subWindow ? qobject_cast<PianoRollWidget*>(subWindow->widget()) : nullptr;
        if (!roll)
            return 1;
        subWindow->resize(1920, 1080);
        Track* track = roll->track();
        for (int n = 0; n < kNotes; ++n)
            track->addItem(float(n) * 0.25f, Note(36 + (n * 7) % 48, 0.25f, 40 + n % 60));
        const ChannelSettings* settings = app.project().getChannel(0).settings();
        for (int m = 0; m < kMarkers; ++m)
            track->addSettingsChange(float(m) * 4.0f + 0.5f, settings->copy());
        window.doUpdate();
        QCoreApplication::processEvents();

        GanttEditorWidget* editor = roll->ganttWidget()->editorWidget();
        for (int round = 0; round < kPaintRounds; ++round) {
            roll->doUpdate(0.0f, true);
            QElapsedTimer timer;
            timer.start();
            // The window's repaint paints every part that is stale: ruler, grid and notes, keys, lanes.
            roll->repaint();
            paints.push_back(timer.nsecsElapsed() / 1e6);
            if (getenv("BENCH_ROUNDS"))
                std::printf("round %d: %.1f ms\n", round, paints.back());
            if (getenv("BENCH_PARTS")) {
                for (QWidget* part : {static_cast<QWidget*>(editor), static_cast<QWidget*>(roll->ganttWidget()->headerWidget()),
                                      static_cast<QWidget*>(roll->keysWidget()), static_cast<QWidget*>(roll->velocitiesWidget())}) {
                    roll->doUpdate(0.0f, true);
                    QElapsedTimer partTimer;
                    partTimer.start();
                    part->repaint();
                    std::printf("%s %.1f ms\n", part->metaObject()->className(), partTimer.nsecsElapsed() / 1e6);
                }
            }
        }

        // The first 500 notes, dragged by their first one a beat at a time to the right.
        QList<GanttItem*> selection;
        for (int n = 0; n < kSelected; ++n)
            selection.append(track->items()[n]);
        roll->ganttWidget()->selectItems(selection);
        roll->ganttWidget()->scrollVertically(0.45f);
        QCoreApplication::processEvents();
        Track::Item* grabbed = track->items()[0];
        auto pointOf = [&](float beat) {
            const float bpp = editor->cellBeats() / float(editor->cellWidth());
            const int x = int(beat / bpp) - int(editor->horizontalScrollPosition()) + 6;
            const int visual = editor->rows() - 1 - grabbed->note().key();
            return QPoint(x, visual * editor->rowHeight() - int(editor->verticalScrollPosition()) + 7);
        };
        const int before = app.undoStack()->count();
        QTest::mouseMove(editor, pointOf(0.0f));
        QTest::mousePress(editor, Qt::LeftButton, {}, pointOf(0.0f));
        QElapsedTimer timer;
        timer.start();
        for (int move = 1; move <= kMoves; ++move) {
            const qint64 moveStart = timer.nsecsElapsed();
            QTest::mouseMove(editor, pointOf(float(move % 16) * 0.25f));
            editor->repaint();
            QCoreApplication::processEvents();
            slowestMoveMs = std::max(slowestMoveMs, (timer.nsecsElapsed() - moveStart) / 1e6);
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        QTest::mouseRelease(editor, Qt::LeftButton, {}, pointOf(float(kMoves % 16) * 0.25f));
        fps = double(kMoves) / seconds;
        stepsAdded = app.undoStack()->count() - before;
        if (stepsAdded > 0) {
            const auto* drag = dynamic_cast<const NoteDragCommand*>(app.undoStack()->command(app.undoStack()->count() - 1));
            changesHeld = drag ? drag->itemCount() : -1;
        }
        app.setWindow(nullptr);
    }
    MIDIInput::destroy();
    // The first paint after opening also takes the new cached pictures' memory from the system.
    const double firstPaint = paints.front();
    std::vector<double> later(paints.begin() + 1, paints.end());
    std::sort(later.begin(), later.end());
    std::printf("piano roll: full paint of %d notes and %d markers at 1920x1080 median %.1f ms, worst %.1f ms, "
                "first %.1f ms (limit 20); drag of %d of them %.0f frames/s, slowest frame %.1f ms (need 30 fps); "
                "%d undo step(s) holding %d note changes for %d moves (bounded: one per note)\n",
                kNotes, kMarkers, later[later.size() / 2], later.back(), firstPaint, kSelected, fps, slowestMoveMs,
                stepsAdded, changesHeld, kMoves);
    return 0;
}

// What one step of a dial drag costs in the FM patch editor: the mouse move turns the T1L dial one value,
// the edit command is pushed (merging into the drag's undo step), the main window refreshes the open editor
// and the envelope curve is repainted. The drag runs at 60 mouse events a second, over the dial's whole
// range and back, several times, in the editor opened from the FM + PSG template.
#include "ui/fm/OPNEnvelopeDisplayWidget.h"
#include "ui/fm/OPNOperatorWidget.h"
#include "ui/fm/OPNWidgetWindow.h"
#include "ui/main/MainWindow.h"

#include "BenchTiming.h"
#include "BenchWindow.h"

#include <QDial>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSweeps = 3;
constexpr double kEventIntervalMs = 1000.0 / 60.0;

// Where on a dial the pointer sits for a value: a dial without wrapping spans 300 degrees, from the lower
// left (minimum) clockwise to the lower right (maximum).
QPointF pointFor(const QDial& dial, int value)
{
    const double fraction = double(value - dial.minimum()) / double(dial.maximum() - dial.minimum());
    const double angle = (240.0 - 300.0 * fraction) * M_PI / 180.0;
    const QPointF centre(dial.width() / 2.0, dial.height() / 2.0);
    const double radius = std::min(dial.width(), dial.height()) / 2.0 - 2.0;
    return centre + QPointF(radius * std::cos(angle), -radius * std::sin(angle));
}

void sendMouse(QDial& dial, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, dial.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&dial, &event);
}

// One step of the drag: the move, then the repaint the refresh scheduled. Kept out of line so that a
// profiler can collect this alone (valgrind --toggle-collect='*dialStep*').
[[gnu::noinline]] void dialStep(QDial& dial, int value)
{
    sendMouse(dial, QEvent::MouseMove, pointFor(dial, value), Qt::LeftButton);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    bench::OffscreenApplication app(argc, argv);
    // Only the events that turned the dial count as steps: on a 48-pixel dial neighbouring values of a
    // 128-value range may lie on the same pixel, and such a move changes nothing.
    std::vector<double> steps;
    std::vector<double> cpuSteps;
    int events = 0;
    int paints = 0;
    int undoSteps = 0;
    {
        MainWindow window(nullptr, &app);
        if (!bench::showMainWindow(app, window, {1600, 1000}))
            return 1;
        if (!window.loadTemplate(QStringLiteral(":/templates/opn-full.vlp"))) {
            std::printf("the FM + PSG template did not load\n");
            return 1;
        }
        window.channelSelected(0);
        auto* editor = window.findChild<OPNWidgetWindow*>();
        if (!editor) {
            std::printf("no FM editor opened\n");
            return 1;
        }
        auto* op = editor->findChild<OPNOperatorWidget*>(QStringLiteral("operatorWidget1"));
        auto* dial = op ? op->findChild<QDial*>(QStringLiteral("t1lDial")) : nullptr;
        auto* envelope = op ? op->findChild<OPNEnvelopeDisplayWidget*>(QStringLiteral("envelopeDisplayWidget")) : nullptr;
        if (!dial || !envelope) {
            std::printf("the operator's T1L dial or envelope is missing\n");
            return 1;
        }
        // So that the figure is known to include the repaint.
        bench::PaintCounter counter;
        envelope->installEventFilter(&counter);
        QTest::qWait(100);

        // Sweep from the current value to the top, down to 0 and back, one value per mouse event.
        std::vector<int> path;
        for (int sweep = 0; sweep < kSweeps; ++sweep) {
            for (int v = 1; v <= dial->maximum(); ++v)
                path.push_back(v);
            for (int v = dial->maximum() - 1; v >= 0; --v)
                path.push_back(v);
        }
        const int undoBefore = app.undoStack()->count();
        QElapsedTimer clock;
        clock.start();
        double next = 0.0;
        sendMouse(*dial, QEvent::MouseButtonPress, pointFor(*dial, dial->value()), Qt::LeftButton);
        QCoreApplication::processEvents();
        counter.paints = 0;
        for (int value : path) {
            next += kEventIntervalMs;
            while (double(clock.nsecsElapsed()) / 1e6 < next)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const int before = dial->value();
            const bench::StepTime step = bench::measure([&] { dialStep(*dial, value); });
            ++events;
            if (dial->value() != before) {
                steps.push_back(step.wallMs);
                cpuSteps.push_back(step.cpuMs);
            }
        }
        sendMouse(*dial, QEvent::MouseButtonRelease, pointFor(*dial, path.back()), Qt::NoButton);
        paints = counter.paints;
        undoSteps = app.undoStack()->count() - undoBefore;
        app.setWindow(nullptr);
    }

    const bench::Figures wall = bench::figures(steps);
    const bench::Figures cpu = bench::figures(cpuSteps);
    std::printf("T1L dial dragged %d times over 0..127 and back: %d mouse events at 60/s, %zu dial steps, "
                "%d envelope repaints, %d undo step(s)\n",
                kSweeps, events, steps.size(), paints, undoSteps);
    std::printf("99th percentile: wall %.3f ms, CPU %.3f ms\n", wall.p99, cpu.p99);
    std::printf("dial step (command push + editor refresh + envelope repaint): mean %.3f ms, worst %.3f ms "
                "(CPU: mean %.3f ms, worst %.3f ms)\n",
                wall.mean, wall.worst, cpu.mean, cpu.worst);
    return 0;
}

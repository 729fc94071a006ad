// The piano-roll tests' shared steps: a roll opened from the main window on a channel of the PSG template,
// and the mouse driven over its editing area by row and beat.
#pragma once

#include "WindowTest.h"

#include "model/Pattern.h"
#include "model/Project.h"
#include "ui/pianoroll/PianoRollWidget.h"
#include "ui/timeline/GanttEditorWidget.h"
#include "ui/timeline/GanttWidget.h"
#include "ui/main/MdiArea.h"

#include <QMdiSubWindow>
#include <QTest>

class PianoRollTest : public WindowTest
{
protected:
    // Channels 0-2 of the template are Tone, 3 is Noise.
    PianoRollWidget* openRoll(int channel = 0)
    {
        shownWindow();
        window().pianoRollTriggered(channel, true);
        QMdiSubWindow* active = window().area()->activeSubWindow();
        auto* roll = active ? qobject_cast<PianoRollWidget*>(active->widget()) : nullptr;
        EXPECT_NE(roll, nullptr);
        if (roll) {
            active->resize(900, 700);
            QCoreApplication::processEvents();
        }
        return roll;
    }

    GanttEditorWidget* editor(PianoRollWidget* roll) { return roll->ganttWidget()->editorWidget(); }

    // The middle of a row at a beat (a little to the right of the beat, so the press is on the bar's body).
    QPoint at(PianoRollWidget* roll, int key, float beat, int dx = 0)
    {
        GanttEditorWidget* area = editor(roll);
        const float bpp = area->cellBeats() / float(area->cellWidth());
        const int x = int(beat / bpp) - int(area->horizontalScrollPosition()) + dx;
        const int visual = area->rows() - 1 - key;
        const int y = visual * area->rowHeight() - int(area->verticalScrollPosition()) + area->rowHeight() / 2;
        return QPoint(x, y);
    }

    // Scrolls the editing area so that the key lies in view.
    void showKey(PianoRollWidget* roll, int key)
    {
        const float fraction = float(roll->ganttWidget()->rows() - 1 - key) / float(roll->ganttWidget()->rows());
        roll->ganttWidget()->scrollVertically(std::clamp(fraction - 0.1f, 0.0f, 1.0f));
        QCoreApplication::processEvents();
    }

    void click(PianoRollWidget* roll, QPoint point, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseMove(editor(roll), point);
        QTest::mousePress(editor(roll), button, modifiers, point);
        QTest::mouseRelease(editor(roll), button, modifiers, point);
    }

    void drag(PianoRollWidget* roll, QPoint from, const QList<QPoint>& through, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseMove(editor(roll), from);
        QTest::mousePress(editor(roll), Qt::LeftButton, modifiers, from);
        for (const QPoint& point : through)
            QTest::mouseMove(editor(roll), point);
        QTest::mouseRelease(editor(roll), Qt::LeftButton, modifiers, through.isEmpty() ? from : through.last());
    }

    Track& track(PianoRollWidget* roll) { return *roll->track(); }
};

// A playlist window on a small song: pattern 0 holds a one-beat note at beat 0 and pattern 1 one at beat 1,
// both a bar (4 beats) long, on one enabled channel. Rows and cells are 24 px, one cell a beat.
#pragma once

#include "ui/playlist/PlaylistWidget.h"
#include "ui/support/WindowTest.h"
#include "ui/timeline/GanttEditorWidget.h"
#include "ui/timeline/GanttHeaderWidget.h"
#include "ui/timeline/GanttWidget.h"

#include <QPoint>

#include <functional>
#include <memory>

class PlaylistTest : public WindowTest
{
protected:
    static constexpr int kCell = 24;

    void SetUp() override;
    void TearDown() override;

    // Places a pattern directly in the model (not an edit) and shows it.
    Playlist::Item* place(float time, int pattern);
    Playlist& playlist() { return project().playlist(); }
    void refresh() { playlistWidget->doUpdate(0.0f, true); }

    // The middle of a cell of the editing area.
    static QPoint cell(float beat, int row) { return QPoint(int(beat * kCell) + kCell / 2, row * kCell + kCell / 2); }
    void hover(QPoint at);
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {});
    void drag(QPoint from, QPoint to);
    // Shift + press on the ruler where a marker's label sits in the bottom lane.
    void pressMarker(float time, int lane = 0);
    // Runs code once the next popup menu or modal dialog is up (the caller then opens it).
    static void whenPopup(const std::function<void(QWidget*)>& act);

    GanttEditorWidget* editor() const { return playlistWidget->ganttWidget()->editorWidget(); }
    GanttHeaderWidget* header() const { return playlistWidget->ganttWidget()->headerWidget(); }

    // Owned by the main window.
    PlaylistWidget* playlistWidget = nullptr;
};

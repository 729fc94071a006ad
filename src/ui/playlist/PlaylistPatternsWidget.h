#pragma once

#include "ui/common/EditContext.h"
#include "ui/timeline/GanttLeftWidget.h"
#include "ui/timeline/GanttTextCache.h"

#include <QAction>
#include <QColor>
#include <QMap>
#include <QMenu>

#include <functional>

class CommandHost;
class QUndoCommand;

// The column left of the playlist timeline: one row per pattern, level with the timeline's rows, showing the
// pattern's number, its name and a light that flashes at each note start of the pattern while the song
// plays. A click makes the pattern the front pattern, Shift + click renames it, and the context menu moves,
// duplicates, inserts and deletes patterns (each one undo step).
class PlaylistPatternsWidget : public GanttLeftWidget, public EditContextUser
{
    Q_OBJECT
    Q_PROPERTY(QColor ledColor READ ledColor WRITE setLEDColor)

public:
    // How long after a note start, in beats, the light stays on.
    static constexpr float LIGHT_BEATS = 0.0625f;

    PlaylistPatternsWidget(QWidget* parent, EditContext* context);

    // The play position moved: only the lights are redrawn (unless a full repaint is pending), and the
    // accessible description names the lit patterns ("Off" when none is).
    void doUpdate(float position);

    void paintFull(QPaintEvent* event) override;
    void paintPartial(QPaintEvent* event) override;
    float getScrollPercentage() override;
    void setScrollPercentage(float percentage) override;
    void scrollBy(int pixels) override;
    int length() const override;
    void setRows(int rows) override;
    void setRowHeight(int height) override;

    // The row under a height in the widget.
    int rowAt(int y) const;
    // Whether a note of the row's pattern starts close enough to the play position (song mode only).
    bool isLit(int row) const;
    int scrollPosition() const { return m_scroll; }
    QMenu& contextMenu() { return m_menu; }

    const QColor& ledColor() const { return m_ledColor; }
    void setLEDColor(const QColor& color) { m_ledColor = color; }

signals:
    // The 1-based number of the clicked pattern.
    void patternClicked(int pattern);

public slots:
    void contextMenuRequested(const QPoint& point);
    void moveUpTriggered();
    void moveDownTriggered();
    void duplicateTriggered();
    void insertTriggered();
    void deleteTriggered();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The rows painted: from the first visible one, never past the last.
    int firstVisibleRow() const;
    int lastVisibleRow() const;
    int rowTop(int row) const;
    // Pattern index -> start of its placement sounding at the play position; empty outside song mode.
    QMap<int, float> activePatterns() const;
    bool isLit(int row, const QMap<int, float>& active) const;
    QString patternName(int row) const;
    QString lightsDescription() const;
    // Pushes the command made for the application's main window; nothing without one.
    void push(const std::function<QUndoCommand*(CommandHost*)>& make);

    float m_position = 0.0f;
    int m_rows = 0;
    int m_scroll = 0;
    int m_rowHeight = 16;
    QMenu m_menu;
    QAction m_moveUpAction;
    QAction m_moveDownAction;
    QAction m_duplicateAction;
    QAction m_insertAction;
    QAction m_deleteAction;
    int m_menuRow = 0;
    QColor m_ledColor;
    GanttTextCache m_texts;
};

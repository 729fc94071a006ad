// The editor area of the main window. A style sheet chooses its view ("windows" or "tabs") and its
// background colour through the two properties.
//
// In the windows view a sub-window shown for the first time opens at the size of its form (never below its
// minimum, wide enough for its whole title), inside the area where it covers the fewest other sub-windows;
// a window opened from a part of another one leaves that part uncovered where the area has the room.
// The area scrolls rather than grow: no sub-window, maximized or not, makes the main window larger.
#ifndef MDIAREA_H
#define MDIAREA_H

#include <QColor>
#include <QMdiArea>
#include <QPoint>
#include <QSize>

class MdiArea : public QMdiArea
{
    Q_OBJECT
    Q_PROPERTY(QString viewMode READ viewModeName WRITE setViewModeName)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)

public:
    explicit MdiArea(QWidget* parent = nullptr);

    // "windows", "tabs", or empty for a view of neither kind.
    QString viewModeName() const;
    // "tabs" turns the area to closable, movable tabs; any other name leaves the area as it is. A style
    // sheet sets the property again at every polish, so only a real change is announced.
    void setViewModeName(const QString& name);

    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The width a sub-window needs to show its whole title.
    static int titleWidth(const QMdiSubWindow* window);
    // The window, when it first shows, opens where it leaves the part (of another sub-window) uncovered,
    // where the area has the room: the rack's rows stay free for the next channel.
    static void openBeside(QMdiSubWindow* window, QWidget* part);

Q_SIGNALS:
    void viewModeChanged(const QString& viewMode);
    // The room for sub-windows changed (the area's own layout settles after the main window's resize).
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeNew(QMdiSubWindow* window);
    // The size window opens at: its form's, at least its minimum, within the area where it can be.
    QSize openingSize(QMdiSubWindow* window) const;
    // The top left inside the area where a window of that size covers the fewest other sub-windows.
    QPoint freePosition(const QMdiSubWindow* window, QSize size) const;
    // The part the window was opened from, in the viewport's coordinates; empty when there is none.
    QRect openedFrom(const QMdiSubWindow* window) const;
};

#endif

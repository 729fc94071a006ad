// The editor area of the main window. A style sheet chooses its view ("windows" or "tabs") and its
// background colour through the two properties.
//
// In the windows view a sub-window shown for the first time while another one is active opens cascaded
// from that one, down and to the right by a title bar's height, so the window it was opened from stays in
// sight; it is kept inside the area and off the top-left corner of every other sub-window.
#ifndef MDIAREA_H
#define MDIAREA_H

#include <QColor>
#include <QMdiArea>
#include <QPoint>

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

Q_SIGNALS:
    void viewModeChanged(const QString& viewMode);

private:
    // Where window goes when opened from opener, in viewport coordinates.
    QPoint cascadedPosition(const QMdiSubWindow* window, const QMdiSubWindow* opener) const;
};

#endif

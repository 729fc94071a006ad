#pragma once

#include "model/GanttItem.h"
#include "model/GanttMarker.h"
#include "ui/timeline/GanttTextCache.h"
#include "ui/timeline/GanttTimeAxis.h"
#include "ui/timeline/ScrollableWidget.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>

#include <functional>

class QPainter;

// The ruler above the timeline's editing area: a numbered box per bar, the markers as coloured labels
// stacked in lanes (one lane per marker at the same time, lane 0 at the bottom), the loop range and the play
// cursor. A press starts a new loop range that a drag extends; Shift with a press on a marker label reports
// the marker instead; every other press is reported with its time. Scrolls horizontally with the editing
// area; the cursor is the only overlay.
class GanttHeaderWidget : public ScrollableWidget, public GanttTimeAxis
{
    Q_OBJECT
    Q_PROPERTY(QColor activeColor READ activeColor WRITE setActiveColor)
    Q_PROPERTY(QColor inactiveColor READ inactiveColor WRITE setInactiveColor)
    Q_PROPERTY(QColor activeForegroundColor READ activeForegroundColor WRITE setActiveForegroundColor)
    Q_PROPERTY(QColor inactiveForegroundColor READ inactiveForegroundColor WRITE setInactiveForegroundColor)

public:
    // Called while the ruler paints, after the bars and before the markers, with the painter, the ruler's
    // rectangle, the first and last visible beat and the beats per pixel.
    using HeaderPaintFunction = std::function<void(QPainter&, QRect, float, float, float)>;

    // Height of the bar-number row and of each marker lane.
    static constexpr int LANE_HEIGHT = 24;

    explicit GanttHeaderWidget(QWidget* parent);

    void setHeaderPaintFunction(const HeaderPaintFunction& function);

    int length() const override;
    float getScrollPercentage() override;
    void setScrollPercentage(float percentage) override;
    void scrollBy(int pixels) override;

    bool hasLoop() const { return m_loopStart >= 0 && m_loopEnd >= 0; }
    float loopStart() const { return m_loopStart; }
    float loopEnd() const { return m_loopEnd; }
    // No loop range any more, as after a press without a drag.
    void clearLoop();

    int scrollPosition() const { return m_scroll; }
    // The ruler time at an x (not clamped, not snapped).
    float timeAt(int x) const;

    // The colour a bar number is written in, on an active or inactive bar, inside the loop band or not:
    // the foreground property's where it reads (contrast 4.5 or more), else black or white.
    QColor barNumberColor(bool active, bool inLoop) const;
    // What lies under that number.
    QColor barGround(bool active, bool inLoop) const;

    const QColor& activeColor() const { return m_activeColor; }
    void setActiveColor(const QColor& color) { m_activeColor = color; }
    const QColor& inactiveColor() const { return m_inactiveColor; }
    void setInactiveColor(const QColor& color) { m_inactiveColor = color; }
    const QColor& activeForegroundColor() const { return m_activeForegroundColor; }
    void setActiveForegroundColor(const QColor& color) { m_activeForegroundColor = color; }
    const QColor& inactiveForegroundColor() const { return m_inactiveForegroundColor; }
    void setInactiveForegroundColor(const QColor& color) { m_inactiveForegroundColor = color; }

signals:
    void markerClicked(GanttMarker* marker);
    void clicked(Qt::MouseButton button, float time, const QPoint& location);
    void loopChanged();

protected:
    void paintFull(QPaintEvent* event) override;
    void paintPartial(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timeAxisChanged() override;

private:
    float firstVisibleBeat() const { return m_scroll * beatsPerPixel(); }
    float lastVisibleBeat() const { return width() * beatsPerPixel() + firstVisibleBeat(); }

    int m_scroll = 0;
    float m_loopStart = -1.0f;
    float m_loopEnd = -1.0f;
    QColor m_activeColor;
    QColor m_inactiveColor;
    QColor m_activeForegroundColor;
    QColor m_inactiveForegroundColor;
    HeaderPaintFunction m_headerPaintFunction;
    GanttTextCache m_texts;
};

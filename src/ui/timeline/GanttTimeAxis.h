#pragma once

#include "model/GanttItem.h"
#include "model/GanttMarker.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QRect>

#include <functional>

class QPainter;

// What the ruler and the editing area share: the time axis (cell width and beats, snapping), the song shown
// along it (items, markers, default play length, beats per bar), the play position, and the colours of the
// cursor and the loop range. Each keeps its own scroll position.
class GanttTimeAxis
{
public:
    virtual ~GanttTimeAxis() = default;

    // Bars are drawn every this many beats; at least one.
    void setBeatsPerBar(int beats);
    void setItems(QList<GanttItem*>* items);
    void setMarkers(QMap<float, QList<GanttMarker*>>* markers);
    // Cell width and cell beats divide: values below the smallest sensible one are raised to it.
    void setCellBeats(float beats);
    void setCellWidth(int width);
    void setSnap(bool snap);
    void setDefaultPlaylength(float beats);
    // The play position in beats, negative when there is none.
    void setPositionFunction(const std::function<float()>& function);

    // The latest end of an item, at least the default play length.
    float playlength() const;

    int cellWidth() const { return m_cellWidth; }
    float cellBeats() const { return m_cellBeats; }
    bool snap() const { return m_snap; }

    const QColor& cursorColor() const { return m_cursorColor; }
    void setCursorColor(const QColor& color) { m_cursorColor = color; }
    const QColor& selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor& color) { m_selectionColor = color; }

protected:
    GanttTimeAxis();

    // The scale changed: the widget redraws its picture.
    virtual void timeAxisChanged() = 0;

    float beatsPerPixel() const { return m_cellBeats / m_cellWidth; }
    // Down to the start of its cell.
    float snapped(float time) const;
    // Snapped while snapping is on.
    float snappedWhenOn(float time) const { return m_snap ? snapped(time) : time; }
    // The x of the play cursor in a view from first to last beat; false when there is none in view.
    bool cursorX(float first, float last, int* x) const;
    int beatsPerBar() const { return m_beatsPerBar; }
    // The loop range from start to end, seen from the first visible beat, over the whole height.
    // Returns the band's rectangle.
    // The loop band is the selection colour at half opacity over whatever lies under it.
    static constexpr int kLoopTintAlpha = 128;
    QRect drawLoop(QPainter& painter, float start, float end, float first, int height) const;

    int m_beatsPerBar = 4;
    QList<GanttItem*>* m_items = nullptr;
    QMap<float, QList<GanttMarker*>>* m_markers = nullptr;
    int m_cellWidth = 16;
    float m_cellBeats = 1.0f;
    bool m_snap = true;
    float m_defaultPlaylength = 0.0f;
    QColor m_cursorColor;
    QColor m_selectionColor;
    std::function<float()> m_positionFunction;
};

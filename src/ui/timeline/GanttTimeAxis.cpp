/*
 * Holds the scale, song pointers and colours that a timeline view draws with, and turns beats into
 * pixels for the play cursor and the loop band. A change of bar length or cell width calls
 * timeAxisChanged; the other setters here store their value without asking for a redraw.
 */
#include "ui/timeline/GanttTimeAxis.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

GanttTimeAxis::GanttTimeAxis()
    : m_cursorColor(64, 192, 64)
    , m_selectionColor(255, 192, 0)
    , m_positionFunction([] { return -1.0f; })
{
}

void GanttTimeAxis::setBeatsPerBar(int beats)
{
    const int bar = std::max(1, beats);
    if (bar == m_beatsPerBar)
        return;
    m_beatsPerBar = bar;
    timeAxisChanged();
}

void GanttTimeAxis::setItems(QList<GanttItem*>* items)
{
    m_items = items;
}

void GanttTimeAxis::setMarkers(QMap<float, QList<GanttMarker*>>* markers)
{
    m_markers = markers;
}

void GanttTimeAxis::setCellBeats(float beats)
{
    // Zero, negative or non-finite beats leave the old value, as snapped divides by it.
    if (std::isfinite(beats) && beats > 0.0f)
        m_cellBeats = beats;
}

void GanttTimeAxis::setCellWidth(int width)
{
    m_cellWidth = std::max(1, width);
    timeAxisChanged();
}

void GanttTimeAxis::setSnap(bool snap)
{
    m_snap = snap;
}

void GanttTimeAxis::setDefaultPlaylength(float beats)
{
    m_defaultPlaylength = beats;
}

void GanttTimeAxis::setPositionFunction(const std::function<float()>& function)
{
    // An empty std::function would throw when called, so it becomes one that reports no position.
    m_positionFunction = function ? function : [] { return -1.0f; };
}

float GanttTimeAxis::playlength() const
{
    float length = std::max(0.0f, m_defaultPlaylength);
    if (!m_items)
        return length;
    for (const GanttItem* item : std::as_const(*m_items))
        length = std::max(length, item->time() + item->duration());
    return length;
}

float GanttTimeAxis::snapped(float time) const
{
    // With cells of 0.5 beats, 3.7 / 0.5 = 7.4 is cut to 7, giving 3.5.
    return std::trunc(time / m_cellBeats) * m_cellBeats;
}

bool GanttTimeAxis::cursorX(float first, float last, int* x) const
{
    const float position = m_positionFunction();
    if (position < first || position > last)
        return false;
    *x = static_cast<int>((position - first) / beatsPerPixel());
    return true;
}

QRect GanttTimeAxis::drawLoop(QPainter& painter, float start, float end, float first, int height) const
{
    const float bpp = beatsPerPixel();
    QColor loop = m_selectionColor;
    loop.setAlpha(kLoopTintAlpha);
    painter.setPen(loop.darker(200));
    painter.setBrush(loop);
    // At 1/16 beat per pixel with first 2, a loop from 4 to 8 starts at x 32 and is 64 wide.
    const QRect band(static_cast<int>((start - first) / bpp), 0, static_cast<int>((end - start) / bpp), height - 1);
    painter.drawRect(band);
    return band;
}

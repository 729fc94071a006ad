/*
 * Draws a bar at the start of each visible note, its height showing the velocity, and lets a press
 * on a bar set that velocity. Both directions use the same scale, made of cell width, beats per
 * cell and scroll offset, so a press finds the bar that was painted there. A hit pushes a command
 * for the first matching note instead of changing it directly. Without a list of items nothing is
 * painted or edited.
 */
#include "ui/pianoroll/PianoRollVelocitiesWidget.h"

#include "commands/NoteCommands.h"
#include "device/Application.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/common/EditContext.h"
#include "ui/pianoroll/PianoRollOperations.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kLaneHeight = 128;
// Used for painting and for hit testing alike, so the area that reacts is the bar that is seen.
constexpr int kBarWidth = 8;

} // namespace

PianoRollVelocitiesWidget::PianoRollVelocitiesWidget(QWidget* parent)
    : GanttBottomWidget(parent)
{
    setMinimumHeight(kLaneHeight);
    setMaximumHeight(kLaneHeight);
    setAccessibleName(tr("Note velocities"));
}

void PianoRollVelocitiesWidget::setCellWidth(int width)
{
    // The lane divides by it.
    m_cellWidth = std::max(1, width);
    setNeedsFullPaint();
    update();
}

void PianoRollVelocitiesWidget::setCellBeats(float beats)
{
    if (beats > 0.0f)
        m_cellBeats = beats;
}

float PianoRollVelocitiesWidget::beatsPerPixel() const
{
    return m_cellBeats / float(m_cellWidth);
}

float PianoRollVelocitiesWidget::playlength() const
{
    float length = std::max(0.0f, m_defaultPlaylength);
    if (m_items) {
        // Ends count here, not starts, so a long last note still fits into the lane.
        for (const GanttItem* item : std::as_const(*m_items))
            length = std::max(length, item->time() + item->duration());
    }
    return length;
}

int PianoRollVelocitiesWidget::length() const
{
    const int beatsPerBar = application() ? std::max(1, application()->project().beatsPerBar()) : 4;
    // In bars of 4 beats a length of 9 gives 2 + 1 = 3 bars, and exactly 8 gives 3 as well, so
    // there is room after the last note.
    const float bars = std::trunc(playlength() / float(beatsPerBar)) + 1.0f;
    return int(std::trunc(float(m_cellWidth) * bars * float(beatsPerBar) / m_cellBeats));
}

float PianoRollVelocitiesWidget::getScrollPercentage()
{
    const int range = std::max(0, length() - width());
    return range == 0 ? 0.0f : float(m_scroll) / float(range);
}

void PianoRollVelocitiesWidget::setScrollPercentage(float percentage)
{
    m_scroll = int(std::trunc(percentage * float(std::max(0, length() - width()))));
    setNeedsFullPaint();
    update();
}

void PianoRollVelocitiesWidget::scrollBy(int pixels)
{
    m_scroll += pixels;
    setNeedsFullPaint();
    update();
}

void PianoRollVelocitiesWidget::mousePressEvent(QMouseEvent* event)
{
    if (!m_items || !application())
        return;
    const QPoint point = event->position().toPoint();
    const float bpp = beatsPerPixel();
    const float time = float(m_scroll + point.x()) * bpp;
    const int velocity = PianoRoll::velocityAtY(point.y(), height());
    for (GanttItem* candidate : std::as_const(*m_items)) {
        // The bar has a fixed width in pixels, so its reach in beats depends on the zoom and not
        // on the note's length. In a chord the first note in the list takes the press.
        if (candidate->time() <= time && time <= candidate->time() + float(kBarWidth) * bpp) {
            // The lane is handed the roll's notes: every item here is a track item.
            auto* item = static_cast<Track::Item*>(candidate);
            CommandHost* host = commandHost();
            if (!host)
                return;
            // The velocity is set on a copy; the item keeps its note until the command acts.
            Note note = item->note();
            note.setVelocity(velocity);
            pushCommand(new EditNoteCommand(host, item, item->time(), note, false));
            return;
        }
    }
}

void PianoRollVelocitiesWidget::paintFull(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_items)
        return;
    const float bpp = beatsPerPixel();
    const float first = float(m_scroll) * bpp;
    const float last = float(width()) * bpp + first;
    std::vector<QRect> bars;
    for (const GanttItem* item : std::as_const(*m_items)) {
        // A note that began before the left edge is skipped even if it still sounds, as its bar
        // stands at its start.
        if (item->time() < first || item->time() > last)
            continue;
        const int x = int(std::trunc((item->time() - first) / bpp));
        const int y = PianoRoll::velocityBarTop(item->velocity(), height());
        bars.emplace_back(QPoint(x, y), QPoint(x + kBarWidth, height()));
    }
    // Tallest first: in a chord the quieter notes stay in front.
    std::stable_sort(bars.begin(), bars.end(), [](const QRect& a, const QRect& b) { return a.height() > b.height(); });
    painter.setPen(QPen(m_barColor.darker(200), 1));
    painter.setBrush(m_barColor);
    for (const QRect& bar : bars)
        painter.drawRect(bar);
}

void PianoRollVelocitiesWidget::paintPartial(QPaintEvent*)
{
}

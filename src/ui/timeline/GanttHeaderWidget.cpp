/*
 * Paints the ruler in fixed layers, bars first, then the loop band, the bar numbers, the client's
 * drawing and the marker labels, and turns mouse gestures into a loop range or clicks. A press
 * sets the loop's start, a move with the left button its end, and the release puts the two in
 * order; clearLoop sets both to -1. The marker labels in paintFull and the lane test in
 * mousePressEvent share one geometry and have to change together.
 */
#include "ui/timeline/GanttHeaderWidget.h"

#include "model/GanttItem.h"
#include "model/GanttMarker.h"
#include "ui/timeline/TextContrast.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Labels: text inset from the left and from the bottom of the label box.
constexpr int kLabelInset = 4;
// Bar numbers: left inset and baseline.
constexpr int kBarNumberInset = 4;
constexpr int kBarNumberBaseline = 20;
// The cursor head: a triangle this wide and half as high.
constexpr int kCursorHeadWidth = 24;

} // namespace

GanttHeaderWidget::GanttHeaderWidget(QWidget* parent)
    : ScrollableWidget(parent)
    , m_activeColor(64, 64, 64)
    , m_inactiveColor(Qt::lightGray)
    , m_activeForegroundColor(Qt::gray)
    , m_inactiveForegroundColor(Qt::gray)
    , m_headerPaintFunction([](QPainter&, QRect, float, float, float) {})
{
    setAccessibleName(tr("Ruler"));
}

void GanttHeaderWidget::setHeaderPaintFunction(const HeaderPaintFunction& function)
{
    // An empty function is replaced by one that draws nothing, because paintFull calls it without
    // a test.
    m_headerPaintFunction = function ? function : [](QPainter&, QRect, float, float, float) {};
}

void GanttHeaderWidget::timeAxisChanged()
{
    setNeedsFullPaint();
    update();
}

int GanttHeaderWidget::length() const
{
    const int bar = beatsPerBar();
    // Counts the whole bars and adds one: 10 beats in bars of 4 give 3 bars, which at 16 pixels
    // and 0.25 beats per cell are 768 pixels. GanttEditorWidget::contentWidth gives the same, so
    // at equal widths one percentage scrolls both to the same place.
    const qint64 bars = static_cast<qint64>(std::trunc(playlength() / bar)) + 1;
    const double pixels = static_cast<double>(static_cast<qint64>(m_cellWidth) * bars * bar) / m_cellBeats;
    return static_cast<int>(std::min(pixels, static_cast<double>(std::numeric_limits<int>::max())));
}

float GanttHeaderWidget::getScrollPercentage()
{
    const int range = std::max(0, length() - width());
    return range == 0 ? 0.0f : static_cast<float>(m_scroll) / range;
}

void GanttHeaderWidget::setScrollPercentage(float percentage)
{
    m_scroll = static_cast<int>(percentage * std::max(0, length() - width()));
    setNeedsFullPaint();
    update();
}

void GanttHeaderWidget::scrollBy(int pixels)
{
    // No limit is applied here; the caller has to pass a distance that keeps the offset in range,
    // such as the editing area reports after its own limiting.
    m_scroll += pixels;
    setNeedsFullPaint();
    update();
}

float GanttHeaderWidget::timeAt(int x) const
{
    return x * beatsPerPixel() + firstVisibleBeat();
}

void GanttHeaderWidget::paintFull(QPaintEvent*)
{
    // One lane per marker that shares its time with others: the ruler grows to show them all.
    int lanes = 0;
    // Counted over all markers, not just the visible ones, so the height stays put while
    // scrolling.
    if (m_markers) {
        for (const QList<GanttMarker*>& markers : std::as_const(*m_markers))
            lanes = std::max(lanes, static_cast<int>(markers.size()));
    }
    setMinimumHeight(LANE_HEIGHT + LANE_HEIGHT * lanes);

    // Boxes on whole pixels need no antialiasing; the texts keep theirs.
    QPainter painter(this);
    const QFont font = painter.font();
    const int ascent = painter.fontMetrics().ascent();
    const int w = width();
    const int h = height();
    const float bpp = beatsPerPixel();
    const float first = firstVisibleBeat();
    const float last = lastVisibleBeat();

    const int bar = beatsPerBar();
    // At 16 pixels and 0.25 beats per cell, a bar of 4 beats is 256 pixels wide; at scroll 300
    // firstBar is 1 and its box starts at -44. The minimum of 1 keeps the divisions below from
    // dividing by zero.
    const int barWidth = std::max(1, static_cast<int>(m_cellWidth / m_cellBeats * bar));
    const int firstBar = m_scroll / barWidth;
    const int offset = firstBar * barWidth - m_scroll;
    const float played = playlength();
    const int bars = (w + barWidth - 1) / barWidth;
    // A bar is active when it starts before the end: with a play length of 10, the bars at 0, 4
    // and 8 are active and the one at 12 is not.
    auto isActive = [&](int i) { return static_cast<float>(static_cast<qint64>(firstBar + i) * bar) < played; };
    for (int i = 0; i <= bars; ++i) {
        const int left = offset + i * barWidth;
        const bool active = isActive(i);
        painter.setPen(active ? m_activeForegroundColor : m_inactiveForegroundColor);
        painter.setBrush(active ? m_activeColor : m_inactiveColor);
        painter.drawRect(QRect(QPoint(left, 0), QPoint(left + barWidth, h)));
    }

    // The loop band tints the bars but lies under every text: the translucent band over a number, a marker
    // label or the client's drawing would wash it out.
    QRect band;
    if (m_markers && hasLoop() && first <= m_loopEnd && m_loopStart <= last)
        band = drawLoop(painter, m_loopStart, m_loopEnd, first, h);
    for (int i = 0; i <= bars; ++i) {
        const int left = offset + i * barWidth;
        const bool active = isActive(i);
        const QStaticText& number = m_texts.text(QString::number(firstBar + i + 1), font);
        const QPoint at(left + kBarNumberInset, kBarNumberBaseline - ascent);
        const QRect numberRect(at, number.size().toSize());
        if (band.isEmpty() || !band.intersects(numberRect)) {
            painter.setPen(barNumberColor(active, false));
            painter.drawStaticText(at, number);
            continue;
        }
        // The part of a number inside the band takes a colour that reads on the tinted bar.
        painter.save();
        // The number is drawn twice with complementary clips, so each part gets the colour that
        // suits its ground. The restore below drops the clip before the client's function and the
        // labels paint.
        painter.setClipRegion(QRegion(numberRect).subtracted(band));
        painter.setPen(barNumberColor(active, false));
        painter.drawStaticText(at, number);
        painter.setClipRect(band);
        painter.setPen(barNumberColor(active, true));
        painter.drawStaticText(at, number);
        painter.restore();
    }

    m_headerPaintFunction(painter, rect(), first, last, bpp);

    if (m_markers) {
        // Starts at the first marker of all, since a label that begins left of the view may still
        // reach into it. The map is sorted by time, so the walk can stop past the right edge.
        for (auto it = m_markers->cbegin(); it != m_markers->cend() && it.key() <= last; ++it) {
            const float time = it.key();
            const QList<GanttMarker*>& markers = it.value();
            for (int i = 0; i < markers.size(); ++i) {
                const GanttMarker* marker = markers.at(i);
                const QStaticText& name = m_texts.text(marker->name(), font);
                const QSizeF textSize = name.size();
                // Drawn while any part of the label reaches into view.
                if (time + textSize.width() * bpp <= first)
                    continue;
                const int x = static_cast<int>((time - first) / bpp);
                const QColor color = marker->color();
                painter.setPen(color);
                painter.setBrush(color);
                // Lane 0 is at the bottom edge, and each further marker of the same time stands
                // one lane higher.
                const QRect label(x, h - LANE_HEIGHT * i - LANE_HEIGHT,
                                  static_cast<int>(textSize.width() + 2 * kLabelInset), LANE_HEIGHT);
                painter.drawRect(label);
                painter.setPen(color.lightness() < 96 ? Qt::white : Qt::black);
                // Standing on the label's bottom inset, as a bottom-aligned line of text would.
                painter.drawStaticText(QPointF(label.left() + kLabelInset,
                                               label.top() + LANE_HEIGHT - kLabelInset - textSize.height()),
                                       name);
            }
        }
    }
}

QColor GanttHeaderWidget::barGround(bool active, bool inLoop) const
{
    const QColor& bar = active ? m_activeColor : m_inactiveColor;
    if (!inLoop)
        return bar;
    QColor tint = selectionColor();
    tint.setAlpha(kLoopTintAlpha);
    // Contrast is judged on the blended colour, not on the tint or the bar alone.
    return TextContrast::over(tint, bar);
}

QColor GanttHeaderWidget::barNumberColor(bool active, bool inLoop) const
{
    // The themed colour where it reads; black or white where the bar (or the band over it) would swallow it.
    return TextContrast::readableOn(barGround(active, inLoop), active ? m_activeForegroundColor
                                                                      : m_inactiveForegroundColor);
}

void GanttHeaderWidget::paintPartial(QPaintEvent*)
{
    int x = 0;
    if (!cursorX(firstVisibleBeat(), lastVisibleBeat(), &x))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int half = kCursorHeadWidth / 2;
    const QPoint head[] = {QPoint(x - half, 0), QPoint(x, half), QPoint(x + half, 0)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_cursorColor);
    painter.drawPolygon(head, 3);
    painter.setPen(QPen(m_cursorColor, 1));
    painter.drawLine(x, 0, x, height());
}

void GanttHeaderWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const float time = timeAt(position.x());
    const float reported = snappedWhenOn(time);
    // Each press starts a new range, whatever the button or target; the end stays unset at -1
    // until a drag gives it a time.
    m_loopStart = reported;
    m_loopEnd = -1.0f;

    if (event->modifiers() == Qt::ShiftModifier && m_markers) {
        const int h = height();
        const float grab = LANE_HEIGHT * beatsPerPixel();
        for (auto it = m_markers->cbegin(); it != m_markers->cend(); ++it) {
            const float markerTime = it.key();
            const QList<GanttMarker*>& markers = it.value();
            for (int i = 0; i < markers.size(); ++i) {
                const int y = position.y();
                // With lanes of 20 pixels and a height of 60, marker 0 takes y 41 to 60 and marker
                // 1 takes 21 to 40. Across, a stretch as wide as a lane is high reacts, counted
                // from the marker's time.
                if (y > h - LANE_HEIGHT * (i + 1) && y <= h - LANE_HEIGHT * i && markerTime <= time
                    && time < markerTime + grab) {
                    emit markerClicked(markers.at(i));
                    return;
                }
            }
        }
    }
    emit clicked(event->button(), reported, mapToGlobal(position));
}

void GanttHeaderWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const float time = timeAt(event->position().toPoint().x());
    // May lie before the start while dragging left, so loopChanged can announce a reversed range
    // until the release.
    m_loopEnd = snappedWhenOn(time);
    setNeedsFullPaint();
    update();
    emit loopChanged();
}

void GanttHeaderWidget::clearLoop()
{
    m_loopStart = -1.0f;
    m_loopEnd = -1.0f;
    setNeedsFullPaint();
    update();
    emit loopChanged();
}

void GanttHeaderWidget::mouseReleaseEvent(QMouseEvent*)
{
    // A drag from 8 back to 4 becomes 4 to 8. A plain click at 4 still has the end at -1, so it
    // becomes -1 to 4; GanttEditorWidget::paintFull draws no loop with a negative start, and
    // listeners hear of the change.
    if (m_loopStart > m_loopEnd) {
        std::swap(m_loopStart, m_loopEnd);
        emit loopChanged();
    }
}

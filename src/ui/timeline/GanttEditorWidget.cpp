/*
 * Maps between pixels and rows or beats, paints the grid and bars from that mapping, and tracks
 * the mouse across events. A move without the left button picks the hovered item and part; a move
 * with it drags the selection or, with nothing hovered, stretches a rectangle; the release
 * resolves the rectangle or reports a click. Painting and hit testing share the scroll offsets,
 * the cell and row sizes and the row inversion, so both sides have to change together. Item
 * pointers are borrowed from the list, and pruneItems has to run after items are deleted.
 */
#include "ui/timeline/GanttEditorWidget.h"

#include "model/GanttItem.h"
#include "model/GanttMarker.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Pointing this close to a bar's start or end grabs the edge instead of the body.
constexpr int kEdgeGrabPixels = 4;

// A remainder that keeps counting the same way on both sides of zero, so the heavier lines keep their
// period above the first row of an inverted grid.
int positiveModulo(qint64 value, int period)
{
    // C++ division truncates towards zero, so a negative value leaves a negative remainder. For
    // value -1 and period 12 it is -1, which becomes 11, the same place in the period as row 11.
    // The period must be positive.
    const qint64 remainder = value % period;
    return static_cast<int>(remainder < 0 ? remainder + period : remainder);
}

// Floor division: rows above the top of the area count down from the first visible one.
qint64 floorDivide(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    // Truncation is already the floor unless there is a remainder and the signs differ. For -1 and
    // 16 the quotient 0 becomes -1, while -16 and 16 stay at -1.
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

} // namespace

GanttEditorWidget::GanttEditorWidget(QWidget* parent)
    : DamageWidget(parent)
    , m_backgroundColor(Qt::white)
    , m_borderColor(Qt::gray)
    , m_itemColor(128, 128, 255)
    , m_areaSelectionColor(192, 192, 255)
    , m_cellMajors({4})
{
    setMouseTracking(true);
    setAccessibleName(tr("Timeline"));
}

void GanttEditorWidget::setVerticalScrollPercentage(float percentage)
{
    // The percentage is a fraction of the hidden height: 0.5 with 1000 pixels of content in a 400
    // pixel widget gives 300. Content that fits has a range of 0.
    m_verticalScroll = static_cast<qint64>(percentage * std::max(0, contentHeight() - height()));
    fullRepaint();
}

void GanttEditorWidget::setHorizontalScrollPercentage(float percentage)
{
    m_horizontalScroll = static_cast<qint64>(percentage * std::max(0, contentWidth() - width()));
    fullRepaint();
}

float GanttEditorWidget::visibleLength() const
{
    const int bar = beatsPerBar();
    // Drops the partial bar and adds a whole one, so there is room after the end even when it
    // falls on a bar line. With 4 beats to a bar, a play length of 10 gives 12, and so does 8.
    return (std::trunc(playlength() / bar) + 1.0f) * bar;
}

int GanttEditorWidget::contentWidth() const
{
    // A cell width of 16, 12 beats and 0.25 beats per cell give 768 pixels. The limit is applied
    // to the double, because converting an out-of-range double to int is undefined.
    const double pixels = static_cast<double>(m_cellWidth) * visibleLength() / m_cellBeats;
    return static_cast<int>(std::min(pixels, static_cast<double>(std::numeric_limits<int>::max())));
}

int GanttEditorWidget::contentHeight() const
{
    const qint64 pixels = static_cast<qint64>(m_rows) * m_rowHeight;
    return static_cast<int>(std::min<qint64>(pixels, std::numeric_limits<int>::max()));
}

void GanttEditorWidget::setItems(QList<GanttItem*>* items)
{
    GanttTimeAxis::setItems(items);
    pruneItems();
}

void GanttEditorWidget::invertRows(bool invert)
{
    // With inversion row 0 is at the bottom: visual row v shows row m_rows - 1 - v. Like the
    // setters down to setRowMajors, this requests no repaint, so the change shows at the next full
    // paint.
    m_invertRows = invert;
}

void GanttEditorWidget::setRows(int rows)
{
    m_rows = std::max(0, rows);
}

void GanttEditorWidget::setRowHeight(int height)
{
    m_rowHeight = std::max(1, height);
}

void GanttEditorWidget::setItemsResizable(bool resizable)
{
    m_itemsResizable = resizable;
}

void GanttEditorWidget::setItemsMovableX(bool movable)
{
    m_itemsMovableX = movable;
}

void GanttEditorWidget::setItemsMovableY(bool movable)
{
    m_itemsMovableY = movable;
}

void GanttEditorWidget::setCellMajors(const QList<int>& majors)
{
    m_cellMajors = majors;
    // paintFull searches from the back and stops at the first match, so ascending order is what
    // lets the longest period win.
    std::sort(m_cellMajors.begin(), m_cellMajors.end());
}

void GanttEditorWidget::setRowMajors(const QList<int>& majors)
{
    m_rowMajors = majors;
    std::sort(m_rowMajors.begin(), m_rowMajors.end());
}

void GanttEditorWidget::selectItems(const QList<GanttItem*>& items)
{
    m_selection = items;
    fullRepaint();
}

void GanttEditorWidget::selectAllItems()
{
    selectItems(m_items ? *m_items : QList<GanttItem*>());
}

void GanttEditorWidget::setLoop(float start, float end)
{
    m_loopStart = start;
    m_loopEnd = end;
    fullRepaint();
}

void GanttEditorWidget::pruneItems()
{
    if (!m_items) {
        m_hoveredItem = nullptr;
        m_selection.clear();
        return;
    }
    // Addresses alone are compared. The remembered items may already be deleted, so nothing here
    // may read through them.
    const QSet<GanttItem*> live(m_items->cbegin(), m_items->cend());
    if (m_hoveredItem && !live.contains(m_hoveredItem))
        m_hoveredItem = nullptr;
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [&live](GanttItem* item) { return !live.contains(item); }),
                      m_selection.end());
}

int GanttEditorWidget::rowAt(int y) const
{
    // Splits the scroll offset into whole rows and a shift dy of zero or less. At scroll 40 and
    // row height 16, top is 2 and dy is -8, so y 10 falls in visual row 2 + 18 / 16 = 3; with 128
    // inverted rows that is row 124. The result is not limited to the existing rows.
    const qint64 top = m_verticalScroll / m_rowHeight;
    const qint64 dy = top * m_rowHeight - m_verticalScroll;
    const qint64 visual = top + floorDivide(y - dy, m_rowHeight);
    return static_cast<int>(m_invertRows ? m_rows - 1 - visual : visual);
}

float GanttEditorWidget::timeAt(int x) const
{
    return x * beatsPerPixel() + firstVisibleBeat();
}

void GanttEditorWidget::fullRepaint()
{
    setNeedsFullPaint();
    update();
}

void GanttEditorWidget::timeAxisChanged()
{
    fullRepaint();
}

void GanttEditorWidget::showEvent(QShowEvent* event)
{
    setNeedsFullPaint();
    DamageWidget::showEvent(event);
}

void GanttEditorWidget::paintFull(QPaintEvent* event)
{
    // Everything here is upright and on whole pixels: without antialiasing the lines stay sharp and the
    // bars are plain fills, which is what keeps a full paint of a large song cheap.
    QPainter painter(this);
    const QRect exposed = event->rect();
    const int w = width();
    const int h = height();
    painter.fillRect(exposed, m_backgroundColor);

    // Grid and marker lines as fills: a line of a wide pen would go through the path stroker.
    const auto horizontalLine = [&painter, w](int y, int thickness, const QColor& color) {
        painter.fillRect(QRect(-thickness / 2, y - thickness / 2, w + thickness, thickness), color);
    };
    const auto verticalLine = [&painter, h](int x, int thickness, const QColor& color) {
        painter.fillRect(QRect(x - thickness / 2, -thickness / 2, thickness, h + thickness), color);
    };
    const QColor gridColor = m_borderColor.lighter(120);

    // Row lines: the top edge of each visible row.
    const qint64 top = m_verticalScroll / m_rowHeight;
    const qint64 dy = top * m_rowHeight - m_verticalScroll;
    // Rounded up, and the loop runs one step further, because the first row may start above the
    // widget. With a height of 100, rows of 16 and dy -15, the eighth line at y 97 is still
    // visible.
    const int rowLines = (h + m_rowHeight - 1) / m_rowHeight;
    for (int k = 0; k <= rowLines; ++k) {
        const int y = static_cast<int>(dy + static_cast<qint64>(k) * m_rowHeight);
        const qint64 visual = top + k;
        const qint64 row = m_invertRows ? m_rows - 1 - visual : visual;
        int thickness = 1;
        // The index sets the thickness, so periods 4 and 12 draw 2 and 4 pixels. Row 11 matches
        // both and takes the 4 of the longer one; in an inverted grid its top edge is the border
        // to row 12. A period of 0 is skipped, as it cannot divide.
        for (int j = m_rowMajors.size() - 1; j >= 0; --j) {
            const int period = m_rowMajors.at(j);
            if (period > 0 && positiveModulo(row, period) == period - 1) {
                thickness = 1 << (j + 1);
                break;
            }
        }
        horizontalLine(y, thickness, gridColor);
    }

    // Cell lines: the right edge of each visible cell.
    const qint64 left = m_horizontalScroll / m_cellWidth;
    const qint64 dx = left * m_cellWidth - m_horizontalScroll;
    const int cellLines = (w + m_cellWidth - 1) / m_cellWidth;
    for (int k = 0; k < cellLines; ++k) {
        // k + 1 because the line stands at the cell's right edge: with period 4, cell 3 closes the
        // group and gets the heavy line.
        const int x = static_cast<int>(dx + static_cast<qint64>(k + 1) * m_cellWidth);
        int thickness = 1;
        const QColor* color = &gridColor;
        for (int j = m_cellMajors.size() - 1; j >= 0; --j) {
            const int period = m_cellMajors.at(j);
            if (period > 0 && positiveModulo(left + k, period) == period - 1) {
                thickness = 1 << (j + 1);
                color = &m_borderColor;
                break;
            }
        }
        verticalLine(x, thickness, *color);
    }

    // Bars: an outline, a body, a lit top-left edge and the face, the shades made once for all bars.
    if (m_items) {
        struct Shades {
            QColor outline, body, edge, face;
        };
        const auto shadesOf = [](const QColor& base) {
            return Shades {base.darker(200), base.darker(150), base.lighter(125), base};
        };
        const Shades plain = shadesOf(m_itemColor);
        const Shades chosen = shadesOf(m_areaSelectionColor);
        const QSet<const GanttItem*> selected(m_selection.cbegin(), m_selection.cend());
        const qint64 exposedLeft = m_horizontalScroll + exposed.left();
        const qint64 exposedRight = m_horizontalScroll + exposed.right() + 1;
        const qint64 exposedTop = m_verticalScroll + exposed.top();
        const qint64 exposedBottom = m_verticalScroll + exposed.bottom() + 1;
        for (const GanttItem* item : std::as_const(*m_items)) {
            const qint64 row = m_invertRows ? m_rows - 1 - item->row() : item->row();
            const qint64 y1 = row * m_rowHeight;
            const qint64 y2 = y1 + m_rowHeight;
            if (y1 > exposedBottom || exposedTop > y2)
                continue;
            // With cells of 0.25 beats and 16 pixels, a bar at beat 1 lasting 0.5 runs from 64 to
            // 96.
            const qint64 x1 = static_cast<qint64>(item->time() / m_cellBeats * m_cellWidth);
            if (x1 > exposedRight)
                continue;
            const qint64 x2 = static_cast<qint64>(item->duration() / m_cellBeats * m_cellWidth + x1);
            if (exposedLeft > x2)
                continue;
            const QRect bar(QPoint(static_cast<int>(x1 - m_horizontalScroll), static_cast<int>(y1 - m_verticalScroll)),
                            QPoint(static_cast<int>(x2 - m_horizontalScroll), static_cast<int>(y2 - m_verticalScroll)));
            const Shades& shades = selected.contains(item) ? chosen : plain;
            // Each fill covers the one before except for a rim: one pixel of outline all round,
            // two of body at the left and bottom, two of edge at the top and right.
            painter.fillRect(bar, shades.outline);
            painter.fillRect(bar.adjusted(1, 1, -1, -1), shades.body);
            painter.fillRect(bar.adjusted(3, 1, -1, -3), shades.edge);
            painter.fillRect(bar.adjusted(3, 3, -3, -3), shades.face);
        }
    }

    // Marker lines; markers at one time stand one pixel apart.
    const float bpp = beatsPerPixel();
    const float first = firstVisibleBeat();
    const float last = lastVisibleBeat();
    if (m_markers) {
        for (auto it = m_markers->lowerBound(first); it != m_markers->cend() && it.key() <= last; ++it) {
            const float time = it.key();
            const QList<GanttMarker*>& markers = it.value();
            for (int i = 0; i < markers.size(); ++i)
                verticalLine(static_cast<int>((time - first) / bpp + i), 1, markers.at(i)->color());
        }
    }

    if (m_areaSelecting) {
        QColor area = m_areaSelectionColor;
        area.setAlpha(128);
        painter.setPen(area.darker(200));
        painter.setBrush(area);
        painter.drawRect(QRect(m_pressPosition, m_dragPosition).normalized());
    }

    if (m_loopStart >= 0 && m_loopEnd >= 0 && first <= m_loopEnd && m_loopStart <= last)
        drawLoop(painter, m_loopStart, m_loopEnd, first, h);
}

void GanttEditorWidget::paintPartial(QPaintEvent*)
{
    int x = 0;
    if (!cursorX(firstVisibleBeat(), lastVisibleBeat(), &x))
        return;
    QPainter painter(this);
    painter.setPen(QPen(m_cursorColor, 1));
    painter.drawLine(x, 0, x, height());
}

void GanttEditorWidget::mousePressEvent(QMouseEvent* event)
{
    // Kept as the fixed corner of a possible selection rectangle. What the press acts on was
    // settled by the last move without the left button.
    m_pressPosition = event->position().toPoint();
}

void GanttEditorWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const float time = std::max(0.0f, timeAt(position.x()));
    m_mouseTime = snappedWhenOn(time);
    if (!m_items)
        return;
    const int row = rowAt(position.y());

    if (!(event->buttons() & Qt::LeftButton)) {
        m_hoveredItem = nullptr;
        const float threshold = kEdgeGrabPixels * beatsPerPixel();
        // The first match in list order wins. Edges are tested before the body and reach a little
        // outside the bar; on a bar so short that both are near, the start wins.
        for (GanttItem* item : std::as_const(*m_items)) {
            if (item->row() != row)
                continue;
            const float start = item->time();
            const float end = start + item->duration();
            if (std::fabs(time - start) < threshold)
                m_hoveredPart = ItemPart::StartEdge;
            else if (std::fabs(time - end) < threshold)
                m_hoveredPart = ItemPart::EndEdge;
            else if (start <= time && time <= end)
                m_hoveredPart = ItemPart::Body;
            else
                continue;
            m_hoveredItem = item;
            break;
        }
        if (!m_hoveredItem) {
            unsetCursor();
        } else if (m_hoveredPart == ItemPart::Body) {
            if (m_itemsMovableX && m_itemsMovableY)
                setCursor(Qt::SizeAllCursor);
            else if (m_itemsMovableX)
                setCursor(Qt::SizeHorCursor);
            else if (m_itemsMovableY)
                setCursor(Qt::SizeVerCursor);
        } else if (m_itemsResizable) {
            setCursor(Qt::SizeHorCursor);
        }
        // Returning here freezes the hovered item and part while the left button is down, so a
        // drag keeps its target even when the mouse leaves the bar.
        return;
    }

    if (m_hoveredItem && !m_selection.contains(m_hoveredItem)) {
        m_selection = {m_hoveredItem};
        fullRepaint();
    }
    if (!m_hoveredItem) {
        m_areaSelecting = true;
        m_dragPosition = position;
        fullRepaint();
        return;
    }
    dragItems(snappedWhenOn(time), row);
}

void GanttEditorWidget::dragItems(float mouseTime, int row)
{
    // The client applies each change at once and may refresh (and prune) in between: walk a copy.
    const QList<GanttItem*> selection = m_selection;
    if (selection.isEmpty())
        return;
    const GanttItem* hovered = m_hoveredItem;
    // Nothing is dragged before beat 0, shrunk to nothing or off the rows; the selection keeps its shape,
    // so the offset is limited by the item that meets a bound first.
    const float shortest = m_snap ? m_cellBeats : beatsPerPixel();
    // An item already shorter than one cell (one pixel without snap) is its own minimum, so its
    // limit is an offset of 0 rather than a forced growth.
    auto minimumDuration = [shortest](const GanttItem* item) { return std::min(shortest, item->duration()); };

    switch (m_hoveredPart) {
    case ItemPart::StartEdge: {
        if (!m_itemsResizable)
            return;
        // The ends stay put, so moving the starts right shortens the items. Durations 1 and 0.5
        // with a minimum of 0.25 allow 0.75 and 0.25, so the whole selection moves by at most
        // 0.25. To the left, the earliest item stops at beat 0.
        float offset = mouseTime - hovered->time();
        for (const GanttItem* item : selection)
            offset = std::min(offset, item->duration() - minimumDuration(item));
        for (const GanttItem* item : selection)
            offset = std::max(offset, -item->time());
        for (GanttItem* item : selection) {
            const float end = item->time() + item->duration();
            const float start = item->time() + offset;
            emit itemChanged(item, start, static_cast<int>(item->row()), end - start);
        }
        emit itemChangesDone();
        break;
    }
    case ItemPart::Body: {
        if (!m_itemsMovableX && !m_itemsMovableY)
            return;
        // The hovered bar's start goes to the mouse time and the others keep their distance. With
        // bars at 4 and 1 and the mouse at 2, the offset -2 is limited to -1, giving 3 and 0.
        float offset = mouseTime - hovered->time();
        qint64 rowOffset = row - hovered->row();
        for (const GanttItem* item : selection) {
            offset = std::max(offset, -item->time());
            if (m_rows > 0)
                rowOffset = std::min<qint64>(rowOffset, m_rows - 1 - item->row());
        }
        // A second pass, so the lower limit is applied after the upper ones and no row ends up
        // negative. Rows 2 and 10 moved by -5 are limited to -2.
        for (const GanttItem* item : selection)
            rowOffset = std::max<qint64>(rowOffset, -item->row());
        for (GanttItem* item : selection) {
            const float toTime = m_itemsMovableX ? item->time() + offset : item->time();
            const qint64 toRow = m_itemsMovableY ? item->row() + rowOffset : item->row();
            emit itemChanged(item, toTime, static_cast<int>(toRow), item->duration());
        }
        emit itemChangesDone();
        break;
    }
    case ItemPart::EndEdge: {
        if (!m_itemsResizable)
            return;
        float offset = mouseTime - (hovered->time() + hovered->duration());
        // A negative offset shortens: durations 1 and 0.5 with a minimum of 0.25 allow no less
        // than -0.25. Growth has no limit here.
        for (const GanttItem* item : selection)
            offset = std::max(offset, minimumDuration(item) - item->duration());
        for (GanttItem* item : selection)
            emit itemChanged(item, item->time(), static_cast<int>(item->row()), item->duration() + offset);
        emit itemChangesDone();
        break;
    }
    }
}

void GanttEditorWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (m_areaSelecting) {
        m_areaSelecting = false;
        // The second corner is the last dragged position, not the release. The swaps below are
        // needed because a drag may run either way and inversion turns the rows round.
        int r1 = rowAt(m_pressPosition.y());
        int r2 = rowAt(m_dragPosition.y());
        float t1 = timeAt(m_pressPosition.x());
        float t2 = timeAt(m_dragPosition.x());
        if (r1 > r2)
            std::swap(r1, r2);
        if (t1 > t2)
            std::swap(t1, t2);
        QList<GanttItem*> hits;
        if (m_items) {
            for (GanttItem* item : std::as_const(*m_items)) {
                // For times 2 to 4, a bar from 1 to 2 that just touches the left side is left out,
                // while one from 4 to 5 that starts on the right side is taken.
                if (item->row() >= r1 && item->row() <= r2 && item->time() + item->duration() > t1
                    && item->time() <= t2)
                    hits.append(item);
            }
        }
        if (event->modifiers() == Qt::ShiftModifier) {
            for (GanttItem* item : std::as_const(hits)) {
                if (!m_selection.contains(item))
                    m_selection.append(item);
            }
        } else {
            m_selection = hits;
        }
        fullRepaint();
        return;
    }

    const int row = rowAt(position.y());
    const float time = timeAt(position.x());
    const float reported = snappedWhenOn(time);
    if (event->button() == Qt::LeftButton) {
        if (m_hoveredItem) {
            if (!m_selection.contains(m_hoveredItem)) {
                m_selection = {m_hoveredItem};
                fullRepaint();
            }
            emit itemReleased(m_hoveredItem);
            return;
        }
        // A click on an empty place first clears the selection and reports nothing; it reaches the
        // client when nothing was selected.
        const bool hadSelection = !m_selection.isEmpty();
        m_selection.clear();
        fullRepaint();
        if (hadSelection)
            return;
        emit clicked(Qt::LeftButton, row, reported);
        fullRepaint();
        return;
    }
    if (m_hoveredItem && event->modifiers() == Qt::ShiftModifier) {
        emit contextMenuRequested(m_hoveredItem, mapToGlobal(position));
        return;
    }
    emit clicked(Qt::RightButton, row, reported);
    fullRepaint();
}

void GanttEditorWidget::wheelEvent(QWheelEvent* event)
{
    const qint64 oldVertical = m_verticalScroll;
    const qint64 oldHorizontal = m_horizontalScroll;
    const QPoint pixels = event->pixelDelta();
    if (pixels.isNull()) {
        const QPoint angle = event->angleDelta();
        // Angles come in eighths of a degree: a usual wheel notch of 120 is 15 degrees and scrolls
        // 3 pixels.
        m_verticalScroll -= (angle.y() / 8) / 5;
        m_horizontalScroll -= (angle.x() / 8) / 5;
    } else {
        m_verticalScroll -= pixels.y();
        m_horizontalScroll -= pixels.x();
    }
    // The upper limit is negative when the content is smaller than the widget, so 0 is applied
    // last: content of 300 in a height of 400 gives -100, then 0.
    m_verticalScroll = std::max<qint64>(0, std::min<qint64>(m_verticalScroll, contentHeight() - height()));
    m_horizontalScroll = std::max<qint64>(0, std::min<qint64>(m_horizontalScroll, contentWidth() - width()));
    // The signals carry the distance left after limiting, so a follower that adds it up stays in
    // step and hears nothing at the ends.
    if (m_verticalScroll != oldVertical)
        emit verticalScroll(static_cast<int>(m_verticalScroll - oldVertical));
    if (m_horizontalScroll != oldHorizontal)
        emit horizontalScroll(static_cast<int>(m_horizontalScroll - oldHorizontal));
    fullRepaint();
}

/*
 * Shows a borrowed list of pitch changes and turns mouse input into edit commands or signals. Cell
 * width, beats per cell and scroll offset together convert between x and beats, for painting and
 * input alike. Moves without the left button pick the hovered point, and that pick steers what
 * follows: a left drag shifts the selection or stretches a rubber band, and the release settles
 * the band or counts as a click. The hover and the selection are plain pointers into the list, so
 * prune has to run after points leave it and before the next mouse event.
 */
#include "ui/pianoroll/PianoRollPitchWidget.h"

#include "commands/TrackChangeCommands.h"
#include "device/Application.h"
#include "model/Project.h"
#include "ui/common/EditContext.h"
#include "ui/pianoroll/PianoRollOperations.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kLaneHeight = 128;
// Neighbours further than this from the view do not draw a line into it.
constexpr float kNeighbourBeats = 100.0f;

} // namespace

PianoRollPitchWidget::PianoRollPitchWidget(QWidget* parent)
    : GanttBottomWidget(parent)
{
    setMinimumHeight(kLaneHeight);
    setMaximumHeight(kLaneHeight);
    // Move events must arrive with no button held, or no point would ever become hovered.
    setMouseTracking(true);
    setAccessibleName(tr("Channel pitch"));
}

void PianoRollPitchWidget::setItems(QList<Track::PitchChange*>* changes, int pitchRange)
{
    m_items = changes;
    m_pitchRange = pitchRange;
    // Both may point into the previous list, which this class does not own and cannot expect to
    // still exist.
    m_hovered = nullptr;
    m_selection.clear();
}

void PianoRollPitchWidget::setCellWidth(int width)
{
    m_cellWidth = std::max(1, width);
    refresh();
}

void PianoRollPitchWidget::setCellBeats(float beats)
{
    if (beats > 0.0f)
        m_cellBeats = beats;
}

float PianoRollPitchWidget::beatsPerPixel() const
{
    return m_cellBeats / float(m_cellWidth);
}

float PianoRollPitchWidget::firstBeat() const
{
    return float(m_scroll) * beatsPerPixel();
}

float PianoRollPitchWidget::timeAt(int x) const
{
    // With 16 pixel cells of one beat and a scroll of 16, x 32 is beat 2 + 1 = 3. Left of the
    // widget x is negative and the result can be too.
    return float(x) * beatsPerPixel() + firstBeat();
}

void PianoRollPitchWidget::refresh()
{
    // paintPartial draws nothing here, so a change becomes visible only through a full paint.
    setNeedsFullPaint();
    update();
}

int PianoRollPitchWidget::length() const
{
    float latest = std::max(0.0f, m_defaultPlaylength);
    if (m_items) {
        for (const Track::PitchChange* change : std::as_const(*m_items))
            latest = std::max(latest, change->time());
    }
    const int beatsPerBar = application() ? std::max(1, application()->project().beatsPerBar()) : 4;
    // Adding one after truncating leaves room behind the last point: in bars of 4 beats, beat 7
    // gives 2 bars and beat 8 gives 3.
    const float bars = std::trunc(latest / float(beatsPerBar)) + 1.0f;
    return int(std::trunc(float(m_cellWidth) * bars * float(beatsPerBar) / m_cellBeats));
}

float PianoRollPitchWidget::getScrollPercentage()
{
    const int range = std::max(0, length() - width());
    return range == 0 ? 0.0f : float(m_scroll) / float(range);
}

void PianoRollPitchWidget::setScrollPercentage(float percentage)
{
    m_scroll = int(std::trunc(percentage * float(std::max(0, length() - width()))));
    refresh();
}

void PianoRollPitchWidget::scrollBy(int pixels)
{
    m_scroll += pixels;
    refresh();
}

void PianoRollPitchWidget::prune()
{
    if (!m_items) {
        m_hovered = nullptr;
        m_selection.clear();
        return;
    }
    // Only addresses are compared, so points already deleted are dropped without being read.
    if (m_hovered && !m_items->contains(m_hovered))
        m_hovered = nullptr;
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [this](Track::PitchChange* change) { return !m_items->contains(change); }),
                      m_selection.end());
}

void PianoRollPitchWidget::mousePressEvent(QMouseEvent* event)
{
    // Both corners start here, so a band has no extent until the mouse moves; what the press means
    // is left to the move or the release.
    m_pressPoint = event->position().toPoint();
    m_currentPoint = m_pressPoint;
}

void PianoRollPitchWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_items)
        return;
    const QPoint point = event->position().toPoint();
    const float bpp = beatsPerPixel();
    const float time = std::max(0.0f, timeAt(point.x()));
    const float pitch = PianoRoll::pitchAtY(point.y(), height());

    // While the left button is held the hover stays as it was, so a fast drag cannot lose its
    // point or catch another.
    if (!(event->buttons() & Qt::LeftButton)) {
        m_hovered = nullptr;
        for (Track::PitchChange* change : std::as_const(*m_items)) {
            // A catch area of 8 pixels each way: the height spans 2 units of pitch, so 16 / height
            // is 8 pixels, or 0.125 in a lane of 128. Where points overlap, the first in the list
            // wins.
            if (std::fabs(time - change->time()) < 8.0f * bpp
                && std::fabs(pitch - change->pitch()) < 16.0f / float(height())) {
                m_hovered = change;
                break;
            }
        }
        if (m_hovered)
            setCursor(Qt::SizeAllCursor);
        else
            unsetCursor();
        return;
    }

    if (m_hovered && !m_banding) {
        if (!m_selection.contains(m_hovered))
            m_selection = {m_hovered};
        // Only the hovered point is snapped; the others take the same shift and keep their
        // distances to it.
        const float target = m_snap ? PianoRoll::snapTime(time, m_cellBeats) : time;
        float shift = target - m_hovered->time();
        float rise = pitch - m_hovered->pitch();
        // The selection moves as one: the point nearest an edge stops all of them, at time 0 and at +-1.
        float earliest = std::numeric_limits<float>::max();
        float lowest = 1.0f, highest = -1.0f;
        for (const Track::PitchChange* change : std::as_const(m_selection)) {
            earliest = std::min(earliest, change->time());
            lowest = std::min(lowest, change->pitch());
            highest = std::max(highest, change->pitch());
        }
        shift = std::max(shift, -std::max(0.0f, earliest));
        // Lowest -0.5 and highest 0.75 allow a rise from -0.5 to 0.25. Including 0 on both sides
        // keeps the range valid if a point already lies beyond an edge.
        rise = std::clamp(rise, std::min(0.0f, -1.0f - lowest), std::max(0.0f, 1.0f - highest));
        CommandHost* host = commandHost();
        if (!host)
            return;
        // A copy, so the loop and the list given to each command stay the same even if pushing one
        // alters m_selection.
        const QList<Track::PitchChange*> selection = m_selection;
        for (Track::PitchChange* change : selection) {
            pushCommand(new EditPitchChangeCommand(
                host, change, change->time() + shift, std::clamp(change->pitch() + rise, -1.0f, 1.0f), selection));
        }
        refresh();
        return;
    }

    // Reached with the left button down and no point hovered. A click without movement never gets
    // here, which is how the release tells the two apart.
    m_banding = true;
    m_currentPoint = point;
    refresh();
}

void PianoRollPitchWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_items)
        return;
    const QPoint point = event->position().toPoint();
    if (m_banding) {
        m_banding = false;
        const float pitchA = PianoRoll::pitchAtY(m_pressPoint.y(), height());
        const float pitchB = PianoRoll::pitchAtY(m_currentPoint.y(), height());
        const float timeA = timeAt(m_pressPoint.x());
        const float timeB = timeAt(m_currentPoint.x());
        const float lowPitch = std::min(pitchA, pitchB), highPitch = std::max(pitchA, pitchB);
        const float early = std::min(timeA, timeB), late = std::max(timeA, timeB);
        QList<Track::PitchChange*> hits;
        for (Track::PitchChange* change : std::as_const(*m_items)) {
            // The later time is left out: a band from beat 2 to beat 4 takes a point at 2 but not
            // one at 4.
            if (lowPitch <= change->pitch() && change->pitch() <= highPitch && early <= change->time()
                && change->time() < late)
                hits.append(change);
        }
        if (event->modifiers() == Qt::ShiftModifier) {
            // A point listed twice would be moved twice by a drag, hence the check.
            for (Track::PitchChange* change : std::as_const(hits))
                if (!m_selection.contains(change))
                    m_selection.append(change);
        } else {
            m_selection = hits;
        }
        refresh();
        return;
    }

    const float time = timeAt(point.x());
    const float pitch = PianoRoll::pitchAtY(point.y(), height());
    if (event->button() == Qt::LeftButton) {
        if (m_hovered) {
            if (!m_selection.contains(m_hovered)) {
                m_selection = {m_hovered};
                refresh();
            }
            return;
        }
        // The first click on empty space only clears the selection; the next one adds a point.
        if (!m_selection.isEmpty()) {
            m_selection.clear();
            refresh();
            return;
        }
        const float at = std::max(0.0f, m_snap ? PianoRoll::snapTime(time, m_cellBeats) : time);
        Track::PitchChange* existing = nullptr;
        for (Track::PitchChange* change : std::as_const(*m_items)) {
            // Snapped times come from the same calculation, so an exact match finds a point placed
            // on that grid line before.
            if (change->time() == at) {
                existing = change;
                break;
            }
        }
        if (existing) {
            if (CommandHost* host = commandHost())
                pushCommand(
                    new EditPitchChangeCommand(host, existing, existing->time(), pitch, {}));
        } else {
            emit pitchChangeAdded(at, pitch);
        }
        refresh();
        return;
    }
    if (m_hovered) {
        Track::PitchChange* change = m_hovered;
        // Forget the point before signalling, since the receiver may delete it.
        m_hovered = nullptr;
        m_selection.removeAll(change);
        emit pitchChangeRemoved(change);
    }
    refresh();
}

void PianoRollPitchWidget::paintFull(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    const int w = width();
    painter.fillRect(rect(), m_backgroundColor);
    painter.drawLine(0, h / 2, w, h / 2);
    painter.setPen(m_borderColor);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QPen gridPen(m_borderColor.lighter(120), 1);
    painter.setPen(gridPen);
    // A scroll of 20 with 16 pixel cells gives 16 - 20 = -4, so the first line falls at x 12.
    const int offset = (m_scroll / m_cellWidth) * m_cellWidth - m_scroll;
    const int lines = int(std::ceil(double(w) / double(m_cellWidth)));
    for (int i = 1; i <= lines; ++i) {
        const int x = offset + i * m_cellWidth;
        painter.drawLine(x, 0, x, h);
    }

    if (!m_items)
        return;
    // The steps below need ascending times. This reorders the caller's list itself; being stable,
    // it keeps points of equal time in their order from paint to paint.
    std::stable_sort(m_items->begin(), m_items->end(),
                     [](const Track::PitchChange* a, const Track::PitchChange* b) { return a->time() < b->time(); });
    const float bpp = beatsPerPixel();
    const float first = firstBeat();
    const float last = float(w) * bpp + first;
    // The nearest point off each side is kept: the left one supplies the level at which the view
    // begins, the right one only the end of the last step.
    const Track::PitchChange* left = nullptr;
    const Track::PitchChange* right = nullptr;
    QList<const Track::PitchChange*> visible;
    for (const Track::PitchChange* change : std::as_const(*m_items)) {
        if (change->time() < first) {
            if (first - change->time() < kNeighbourBeats && (!left || change->time() > left->time()))
                left = change;
        } else if (change->time() > last) {
            if (change->time() - last < kNeighbourBeats && (!right || change->time() < right->time()))
                right = change;
        } else {
            visible.append(change);
        }
    }
    auto xOf = [&](const Track::PitchChange* change) { return int(std::trunc((change->time() - first) / bpp)); };
    auto yOf = [&](const Track::PitchChange* change) { return PianoRoll::pitchY(change->pitch(), h); };

    // The step graph: flat from each point to the next, no vertical segments.
    const int rightEnd = right ? xOf(right) : w;
    if (left) {
        const int to = visible.isEmpty() ? rightEnd : xOf(visible.first());
        painter.drawLine(xOf(left), yOf(left), to, yOf(left));
    }
    for (int i = 0; i < visible.size(); ++i) {
        const int to = i + 1 < visible.size() ? xOf(visible[i + 1]) : rightEnd;
        painter.drawLine(xOf(visible[i]), yOf(visible[i]), to, yOf(visible[i]));
    }
    for (const Track::PitchChange* change : std::as_const(visible)) {
        const QColor fill = m_selection.contains(const_cast<Track::PitchChange*>(change)) ? m_areaSelectionColor
                                                                                          : m_itemColor;
        painter.setPen(fill.darker(200));
        painter.setBrush(fill);
        const int x = xOf(change), y = yOf(change);
        painter.drawEllipse(QRect(QPoint(x - 4, y - 4), QPoint(x + 4, y + 4)));
    }

    if (m_banding) {
        QColor band = m_areaSelectionColor;
        band.setAlpha(128);
        painter.setPen(band.darker(200));
        painter.setBrush(band);
        painter.drawRect(QRect(m_pressPoint, QSize(m_currentPoint.x() - m_pressPoint.x(),
                                                   m_currentPoint.y() - m_pressPoint.y())));
    }
}

void PianoRollPitchWidget::paintPartial(QPaintEvent*)
{
}

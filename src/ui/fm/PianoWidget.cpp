/*
 * Draws a scrollable piano keyboard and turns mouse clicks into key signals. All widths and the
 * black keys' height follow from the widget's height through Geometry, which hit testing and
 * painting share. pressKey and releaseKey keep the list of held keys and work the same for mouse
 * and outside callers, but only the mouse handlers emit signals. Pressing a visible key needs just
 * a partial paint, while releasing or scrolling asks for a full one.
 */
#include "ui/fm/PianoWidget.h"

#include "ui/common/KeyNames.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

// Semitones above C; the place in the list is the white key's position from the left of the
// octave.
const QList<int> PianoWidget::WHITE_KEY_INTERVALS = {0, 2, 4, 5, 7, 9, 11};
// In the same order as Geometry::blackLeft, so one index serves both.
const QList<int> PianoWidget::BLACK_KEY_INTERVALS = {1, 3, 6, 8, 10};

namespace {

// The octaves a header click can scroll to: octave 10 still holds keys 120-127.
constexpr int kLowestOctave = 0;
constexpr int kHighestOctave = 10;

// k·W + c·B formed in single precision and truncated, as every key edge is.
int edge(int k, int whiteWidth, float c, int blackWidth)
{
    return int(float(k * whiteWidth) + c * float(blackWidth));
}

bool isBlack(int semitone)
{
    return PianoWidget::BLACK_KEY_INTERVALS.contains(semitone);
}

} // namespace

// At height 220 a white key is 33 wide, an octave 231, a black key 23 wide and 141 high; C sharp
// starts at int(33 - 15.33) = 17. Below a height of 7 the white width truncates to 0, which code
// dividing by octaveWidth has to check for.
PianoWidget::Geometry::Geometry(int height)
    : whiteWidth(int(float(height) * 0.15f))
    , octaveWidth(7 * whiteWidth)
    , blackWidth(int(float(height) * 0.10714286f))
    , blackHeight(int(float(height) * 0.64285713f))
    , blackLeft{edge(1, whiteWidth, -0.6666667f, blackWidth), edge(2, whiteWidth, -0.33333334f, blackWidth),
                edge(4, whiteWidth, -0.6666667f, blackWidth), edge(5, whiteWidth, -0.5f, blackWidth),
                edge(6, whiteWidth, -0.33333334f, blackWidth)}
{
}

PianoWidget::PianoWidget(QWidget* parent)
    : DamageWidget(parent)
{
    setAccessibleName(tr("Keyboard"));
    describeHeldKeys();
}

void PianoWidget::describeHeldKeys()
{
    // A held key is drawn in its colour, which a screen reader cannot see: the description names it.
    QList<int> keys = m_heldKeys;
    // Sorts a copy, so the names run from low to high while m_heldKeys keeps the order of
    // pressing.
    std::sort(keys.begin(), keys.end());
    QStringList names;
    for (int key : std::as_const(keys))
        names.append(keyName(key));
    const QString description =
        names.isEmpty() ? tr("No key held") : tr("Held: %1").arg(names.join(QStringLiteral(", ")));
    // Unchanged text is not set again, which spares assistive tools a needless notification.
    if (description != accessibleDescription())
        setAccessibleDescription(description);
}

int PianoWidget::keyAt(const QPoint& point) const
{
    return keyAt(point, height(), m_firstOctave);
}

// Splits x into an octave and a rest, then looks the rest up among the key edges. At height 220
// with first octave 4, x = 251 lies 20 into octave 5: y = 20 hits C sharp, key 61, and y = 200
// hits the C below it, key 60.
int PianoWidget::keyAt(const QPoint& point, int height, int firstOctave)
{
    const Geometry g(height);
    // Too low to have any keys; this also keeps the divisions below from dividing by zero.
    if (g.octaveWidth <= 0)
        return firstOctave * 12;
    const int x = point.x();
    const int octave = firstOctave + x / g.octaveWidth;
    const int xInOctave = x - (x / g.octaveWidth) * g.octaveWidth;
    const int w = g.whiteWidth;
    const int b = g.blackWidth;
    int semitone = 0;
    if (point.y() < g.blackHeight) {
        // Thirteen edges enclose twelve semitones, so the index found is the semitone. Between
        // black keys only the visible strip of a white key counts; E and F meet directly at 3 * w.
        const int bounds[13] = {0,
                                edge(1, w, -0.6666667f, b),
                                edge(1, w, 0.33333334f, b),
                                edge(2, w, -0.33333334f, b),
                                edge(2, w, 0.6666667f, b),
                                3 * w,
                                edge(4, w, -0.6666667f, b),
                                edge(4, w, 0.33333334f, b),
                                edge(5, w, -0.5f, b),
                                edge(5, w, 0.5f, b),
                                edge(6, w, -0.33333334f, b),
                                edge(6, w, 0.6666667f, b),
                                7 * w};
        for (int k = 0; k < 12; ++k) {
            if (bounds[k] <= xInOctave && xInOctave < bounds[k + 1]) {
                semitone = k;
                break;
            }
        }
    } else {
        for (int i = 0; i < 7; ++i) {
            if (i * w <= xInOctave && xInOctave < (i + 1) * w) {
                semitone = WHITE_KEY_INTERVALS[i];
                break;
            }
        }
    }
    return octave * 12 + semitone;
}

void PianoWidget::setFirstOctave(int octave)
{
    // Every key changes place when the octave does, so a partial paint would not do.
    m_firstOctave = qBound(kLowestOctave, octave, kHighestOctave);
    setNeedsFullPaint();
    update();
}

void PianoWidget::pressKey(int key)
{
    // A key is listed once however often it is pressed, so one release clears it.
    if (!m_heldKeys.contains(key))
        m_heldKeys.append(key);
    describeHeldKeys();
    const int lastVisible = keyAt(rect().topRight());
    // A key out of view is brought in by making its octave the first: key 64 scrolls to octave 5.
    if (key < m_firstOctave * 12 || key > lastVisible)
        setFirstOctave(key / 12);
    update();
}

void PianoWidget::releaseKey(int key)
{
    m_heldKeys.removeAll(key);
    describeHeldKeys();
    // paintPartial draws held keys only and could not restore the look of a released one.
    setNeedsFullPaint();
    update();
}

void PianoWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (pos.y() >= HEADER_HEIGHT) {
        const int key = keyAt(pos);
        // Header clicks can scroll past the MIDI range; such keys are neither shown nor sent.
        if (key < LOWEST_KEY || key > HIGHEST_KEY)
            return;
        // A second button pressed while one key is held lets the first go, so no key is left sounding.
        if (m_mouseKey >= 0 && m_mouseKey != key) {
            const int previous = m_mouseKey;
            m_mouseKey = -1;
            releaseKey(previous);
            emit keyReleased(char(previous));
        }
        m_mouseKey = key;
        pressKey(key);
        emit keyPressed(char(key), 100);
        return;
    }
    // In the header, the first octave shown scrolls down and the last one up.
    const Geometry g(height());
    if (pos.x() < g.octaveWidth) {
        setFirstOctave(m_firstOctave - 1);
        return;
    }
    const int lastOctave = keyAt(rect().topRight()) / 12;
    // At height 220 and width 700 the right edge lies in the fourth octave shown, so clicks up to
    // x = 3 * 231 = 693 do nothing and those beyond scroll up.
    if (pos.x() <= (lastOctave - m_firstOctave) * g.octaveWidth)
        return;
    setFirstOctave(m_firstOctave + 1);
}

void PianoWidget::mouseReleaseEvent(QMouseEvent*)
{
    // The key that was pressed is the key released, wherever the pointer is now.
    if (m_mouseKey < 0)
        return;
    const int key = m_mouseKey;
    m_mouseKey = -1;
    releaseKey(key);
    emit keyReleased(char(key));
}

int PianoWidget::visibleOctaves(const QRect& area) const
{
    const Geometry g(height());
    if (g.octaveWidth <= 0)
        return 0;
    // Rounded up so that an octave cut off at the right edge is drawn too: 700 / 231 gives 4.
    return int(std::ceil(double(area.width()) / double(g.octaveWidth)));
}

// Puts the painter's brush back but leaves the pen changed, so callers set the pen before their
// next outline.
void PianoWidget::drawHeader(QPainter& painter, const Geometry& g, int octave, int x0) const
{
    const QBrush brush = painter.brush();
    const QRect header(x0, 0, g.octaveWidth, HEADER_HEIGHT);
    painter.fillRect(header, m_headerColor);
    painter.setPen(m_headerColor.darker(200));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(header);
    painter.setPen(m_headerTextColor);
    painter.drawText(header, Qt::AlignCenter, QStringLiteral("C%1").arg(octave));
    painter.setBrush(brush);
}

void PianoWidget::paintFull(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const Geometry g(height());
    const int h = height();
    const int n = visibleOctaves(event->rect());
    for (int i = 0; i < n; ++i) {
        const int octave = m_firstOctave + i;
        const int x0 = i * g.octaveWidth;
        painter.setPen(m_outlineColor);
        for (int j = 0; j < 7; ++j) {
            const QRect key(x0 + j * g.whiteWidth, 0, g.whiteWidth, h);
            const bool held = m_heldKeys.contains(octave * 12 + WHITE_KEY_INTERVALS[j]);
            painter.fillRect(key, held ? m_activeKeyColor : m_whiteKeyColor);
            painter.drawRect(key);
        }
        // Drawn after the white keys, which they overlap; the header comes last because keys of
        // both colours start at y = 0.
        for (int j = 0; j < 5; ++j) {
            const QRect key(x0 + g.blackLeft[j], 0, g.blackWidth, g.blackHeight);
            const bool held = m_heldKeys.contains(octave * 12 + BLACK_KEY_INTERVALS[j]);
            painter.fillRect(key, held ? m_activeKeyColor : m_blackKeyColor);
            painter.setPen(m_outlineColor);
            painter.drawRect(key);
        }
        drawHeader(painter, g, octave, x0);
    }
}

// Fills the key with the painter's current brush and leaves the painter without one, so the brush
// must be set before each call.
void PianoWidget::drawKey(QPainter& painter, const Geometry& g, int key, int octaves) const
{
    const int octave = key / 12;
    // The test for negative keys is needed because -1 / 12 is 0 and would pass for octave 0.
    if (key < 0 || octave < m_firstOctave || octave >= m_firstOctave + octaves)
        return;
    const int semitone = key % 12;
    const int x0 = (octave - m_firstOctave) * g.octaveWidth;
    QRect rect;
    if (isBlack(semitone)) {
        rect = QRect(x0 + g.blackLeft[BLACK_KEY_INTERVALS.indexOf(semitone)], 0, g.blackWidth, g.blackHeight);
    } else {
        // No black key lies between E and F, hence the two formulas: D (2) gives 1, E (4) gives 2,
        // F (5) gives 3 and B (11) gives 6.
        const int position = semitone <= 4 ? semitone / 2 : (semitone + 1) / 2;
        rect = QRect(x0 + position * g.whiteWidth, 0, g.whiteWidth, height());
    }
    painter.fillRect(rect, painter.brush());
    painter.setPen(m_outlineColor);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
}

// Paints the held keys over the picture already there, then mends what they covered.
void PianoWidget::paintPartial(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const Geometry g(height());
    const int n = visibleOctaves(event->rect());
    QList<int> octavesTouched;
    for (int key : m_heldKeys) {
        painter.setBrush(m_activeKeyColor);
        drawKey(painter, g, key, n);
        // A white key overlaps its black neighbours; draw them over it again.
        QList<int> neighbours;
        // C and F have a black key only on their right, E and B only on their left, and D, G and A
        // on both sides.
        switch (key % 12) {
        case 0:
        case 5:
            neighbours = {key + 1};
            break;
        case 2:
        case 7:
        case 9:
            neighbours = {key - 1, key + 1};
            break;
        case 4:
        case 11:
            neighbours = {key - 1};
            break;
        default:
            break;
        }
        for (int neighbour : neighbours) {
            painter.setBrush(m_blackKeyColor);
            drawKey(painter, g, neighbour, n);
        }
        if (!octavesTouched.contains(key / 12))
            octavesTouched.append(key / 12);
    }
    // The white keys reach into the header strip.
    for (int octave : octavesTouched) {
        // A held key may lie in an octave that is scrolled out of view and has no header to
        // redraw.
        if (octave >= m_firstOctave && octave < m_firstOctave + n)
            drawHeader(painter, g, octave, (octave - m_firstOctave) * g.octaveWidth);
    }
}

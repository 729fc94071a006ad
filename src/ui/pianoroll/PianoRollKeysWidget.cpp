/*
 * Draws the keyboard column and turns mouse presses into keyOn and keyOff signals. Positions are
 * measured upwards from the bottom of the rows: octaveBottom places an octave at the current
 * scroll, and the key rectangles are built from it. paintFull draws the whole column, while
 * paintPartial only draws the keys in m_pressed over what is already there. A key going down
 * therefore needs a plain update, whereas a release or a scroll asks for a full paint first.
 */
#include "ui/pianoroll/PianoRollKeysWidget.h"

#include "device/Application.h"
#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "model/ROM.h"
#include "ui/pianoroll/PianoRollOperations.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kColumnWidth = 128;
// Semitones are counted from the C that starts each octave; a position in this table or the next
// is the index that the rectangle methods take.
constexpr int kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kBlackSemitones[5] = {1, 3, 6, 8, 10};

// Index among the white (or black) keys of an octave, -1 when the semitone is of the other colour.
int whiteIndex(int semitone)
{
    for (int i = 0; i < 7; ++i)
        if (kWhiteSemitones[i] == semitone)
            return i;
    return -1;
}

int blackIndex(int semitone)
{
    for (int i = 0; i < 5; ++i)
        if (kBlackSemitones[i] == semitone)
            return i;
    return -1;
}

} // namespace

PianoRollKeysWidget::PianoRollKeysWidget(QWidget* parent, EditContext* context)
    : GanttLeftWidget(parent)
    , EditContextUser(context)
{
    setMinimumWidth(kColumnWidth);
    setMaximumWidth(kColumnWidth);
    setAccessibleName(tr("Piano keys"));
}

void PianoRollKeysWidget::setRows(int rows)
{
    m_rows = std::max(0, rows);
}

void PianoRollKeysWidget::setRowHeight(int height)
{
    // Rows divide the column: keep them at least a pixel high.
    m_rowHeight = std::max(1, height);
}

int PianoRollKeysWidget::length() const
{
    return m_rows * m_rowHeight;
}

float PianoRollKeysWidget::getScrollPercentage()
{
    // With 128 rows of 16 pixels and a height of 548, the range is 2048 - 548 = 1500, so a scroll
    // of 750 gives 0.5. When all rows fit the range is 0, and the division must be skipped.
    const int range = std::max(0, length() - height());
    return range == 0 ? 0.0f : float(m_scroll) / float(range);
}

void PianoRollKeysWidget::setScrollPercentage(float percentage)
{
    m_scroll = int(std::trunc(percentage * float(std::max(0, length() - height()))));
    setNeedsFullPaint();
    update();
}

void PianoRollKeysWidget::scrollBy(int pixels)
{
    m_scroll += pixels;
    setNeedsFullPaint();
    update();
}

void PianoRollKeysWidget::setScrollPosition(int pixels)
{
    // An unchanged position returns early and spares a full paint.
    if (pixels == m_scroll)
        return;
    m_scroll = pixels;
    setNeedsFullPaint();
    update();
}

void PianoRollKeysWidget::pressKey(int key)
{
    m_pressed.append(key);
    update();
}

void PianoRollKeysWidget::releaseKey(int key)
{
    // The mouse and pressKey can both have added the same key, so a single release drops every
    // copy. The full paint is needed to wipe the active colour.
    m_pressed.removeAll(key);
    setNeedsFullPaint();
    update();
}

void PianoRollKeysWidget::setROMChannelSettings(const PCMChannelSettings* settings)
{
    m_romSettings = settings;
}

void PianoRollKeysWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int key = PianoRoll::keyAt(point.x(), point.y(), width(), m_rows, m_rowHeight, m_scroll);
    if (key < 0)
        return;
    // A second button while one key sounds would leave the first without its release.
    if (m_mouseKey >= 0)
        return;
    // Remembered so that the release ends this key, even if the scroll or the mouse has moved by
    // then.
    m_mouseKey = key;
    m_pressed.append(key);
    update();
    emit keyOn(key, 100);
}

void PianoRollKeysWidget::mouseReleaseEvent(QMouseEvent*)
{
    // The key that sounds is released, wherever the mouse went meanwhile: no key is left hanging.
    if (m_mouseKey < 0)
        return;
    const int key = m_mouseKey;
    // The held key is cleared before keyOff goes out, so a slot that reacts to the signal finds
    // the widget already at rest.
    m_mouseKey = -1;
    m_pressed.removeAll(key);
    setNeedsFullPaint();
    update();
    emit keyOff(key);
}

int PianoRollKeysWidget::octaveBottom(int octave) const
{
    // With 128 rows of 16 pixels, a scroll of 1000 and octave 5, this gives 2048 - 1 - 1000 - 960
    // = 87. Higher octaves have smaller values, and a negative one lies above the visible area.
    return m_rows * m_rowHeight - 1 - m_scroll - 12 * m_rowHeight * octave;
}

QRect PianoRollKeysWidget::whiteKeyRect(int octave, int index) const
{
    const int bottom = octaveBottom(octave);
    // Seven white keys share the height of twelve rows, so they do not line up with the rows. At
    // 16 pixels a row, 192 / 7 gives 27, and the 3 pixels left over stay at the top of the octave.
    // Neighbouring keys share an edge line: key 0 ends where key 1 begins.
    const int white = 12 * m_rowHeight / 7;
    return QRect(QPoint(0, bottom - white - index * white), QPoint(width() - 2, bottom - index * white));
}

QRect PianoRollKeysWidget::blackKeyRect(int octave, int index) const
{
    const int bottom = octaveBottom(octave);
    // Unlike a white key, a black key covers exactly its own row. For semitone 3 at 16 pixels a
    // row and an octave bottom of 87, the rectangle runs from 23 to 39.
    const int below = kBlackSemitones[index] - 1;
    return QRect(QPoint(0, bottom - 2 * m_rowHeight - below * m_rowHeight),
                 QPoint(width() / 2, bottom - m_rowHeight - below * m_rowHeight));
}

QRect PianoRollKeysWidget::keyRect(int key) const
{
    // The key must not be negative, since its remainder would be in neither table and the black
    // index would be -1. Key 61 splits into octave 5 and semitone 1, the first black key.
    const int octave = key / 12;
    const int semitone = key % 12;
    const int white = whiteIndex(semitone);
    return white >= 0 ? whiteKeyRect(octave, white) : blackKeyRect(octave, blackIndex(semitone));
}

void PianoRollKeysWidget::drawWhiteKey(QPainter& painter, int key, bool active)
{
    painter.setBrush(active ? m_activeKeyColor : m_whiteKeyColor);
    painter.drawRect(keyRect(key));
}

void PianoRollKeysWidget::drawBlackKey(QPainter& painter, int key, bool active)
{
    painter.setBrush(active ? m_activeKeyColor : m_blackKeyColor);
    painter.drawRect(keyRect(key));
}

void PianoRollKeysWidget::drawOctaveLabel(QPainter& painter, int key)
{
    // The label is moved down a little and kept 4 pixels off the right edge; key 60 reads C5.
    const QRect label = keyRect(key).adjusted(0, 8, -4, 0);
    painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("C%1").arg(key / 12));
}

const QStringList& PianoRollKeysWidget::sampleNames()
{
    const QString path = application() ? application()->project().pcmFile() : QString();
    const QFileInfo info(path);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    // The path and the modification time together identify the cached names, so both another ROM
    // and a rewritten file at the same path cause a new read. Without this, each full paint with
    // sample names would open the ROM.
    if (path != m_namesPath || modified != m_namesModified) {
        m_namesPath = path;
        m_namesModified = modified;
        // Cleared before reading, so a project without a usable ROM does not keep the names of the
        // previous one.
        m_names.clear();
        if (!path.isEmpty()) {
            const ROM rom(path);
            // Only a real sample ROM names samples; any other file names nothing.
            if (rom.isSampleROM())
                m_names = rom.names();
        }
    }
    return m_names;
}

void PianoRollKeysWidget::paintFull(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    // A plain QWidget subclass has to draw its own style sheet background. It also covers what
    // earlier paints left behind.
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int octaveHeight = 12 * m_rowHeight;
    // The pixels of the rows below the visible bottom, which tell how many whole octaves can be
    // skipped. With 2048 pixels of rows, a height of 500 and a scroll of 1000, that is 547, and
    // 547 / 192 makes octave 2 the first. The value is negative when the rows end above the
    // widget's bottom.
    const int above = m_rows * m_rowHeight - (height() + m_scroll + 1);
    const int first = std::max(0, above / octaveHeight);
    // One octave more than the height needs, because octaves can be cut off at both ends. The
    // limit below rounds up so that a partial top octave counts: 128 rows make 11 octaves, the
    // last with only 8 keys.
    const int count = int(std::ceil(double(height()) / double(octaveHeight))) + 1;
    const int last = std::min(first + count, (m_rows + 11) / 12);

    painter.setPen(m_outlineColor);
    for (int octave = first; octave < last; ++octave) {
        for (int i = 0; i < 7; ++i) {
            const int key = octave * 12 + kWhiteSemitones[i];
            if (key >= m_rows)
                continue;
            drawWhiteKey(painter, key, m_pressed.contains(key));
            if (i == 0)
                drawOctaveLabel(painter, key);
        }
    }
    // Black keys overlap the white ones and must be drawn after all of them.
    painter.setPen(m_blackKeyColor);
    for (int octave = first; octave < last; ++octave) {
        for (int j = 0; j < 5; ++j) {
            const int key = octave * 12 + kBlackSemitones[j];
            if (key < m_rows)
                drawBlackKey(painter, key, m_pressed.contains(key));
        }
    }

    if (!m_romSettings)
        return;
    const QStringList& names = sampleNames();
    if (names.isEmpty())
        return;
    painter.setPen(m_outlineColor);
    QFont small = painter.font();
    small.setPointSize(8);
    painter.setFont(small);
    const QMap<int, int>& mappings = m_romSettings->keySampleMappings();
    for (int octave = first; octave < last; ++octave) {
        for (int semitone = 0; semitone < 12; ++semitone) {
            const int key = octave * 12 + semitone;
            const auto mapped = mappings.constFind(key);
            // A mapping may name a sample that this ROM does not have; such a key stays without a
            // label.
            if (mapped == mappings.constEnd() || *mapped < 0 || *mapped >= names.size())
                continue;
            // The names follow the rows, not the key shapes, so that each stands beside the notes
            // of its key.
            const int bottom = octaveBottom(octave) - semitone * m_rowHeight;
            const QRect row(QPoint(4, bottom - m_rowHeight), QPoint(width() / 2, bottom));
            painter.drawText(row, Qt::AlignLeft | Qt::AlignTop, names.at(*mapped));
        }
    }
}

void PianoRollKeysWidget::paintPartial(QPaintEvent*)
{
    if (m_pressed.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_outlineColor);
    for (int key : std::as_const(m_pressed)) {
        // pressKey takes any number, but keyRect works only for real keys, and keys beyond the
        // rows have no place in the column.
        if (key < 0 || key >= m_rows)
            continue;
        const int semitone = key % 12;
        // A black key already lies on top, so nothing around it needs drawing again.
        if (whiteIndex(semitone) < 0) {
            drawBlackKey(painter, key, true);
            continue;
        }
        drawWhiteKey(painter, key, true);
        // The black neighbours lie over the white key: draw them again on top.
        for (int neighbour : {key - 1, key + 1}) {
            if (neighbour >= 0 && neighbour < m_rows && neighbour / 12 == key / 12
                && blackIndex(neighbour % 12) >= 0)
                drawBlackKey(painter, neighbour, m_pressed.contains(neighbour));
        }
        // Filling the white key has painted over its label.
        if (semitone == 0)
            drawOctaveLabel(painter, key);
    }
}

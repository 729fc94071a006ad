/*
 * Paints one upright keyboard per step and turns a press into a step and a key. Painting and
 * keyAt() share one geometry, measured upwards from the bottom of the keyboard and shifted by
 * scrollOffset, so a change to key sizes must be made in both. The wheel changes scrollOffset; the
 * highlighted keys are read from the front pattern at each paint. A press changes no note here: it
 * goes out through clicked().
 */
#include "ui/rack/StepKeysWidget.h"

#include "device/Application.h"
#include "model/Project.h"
#include "ui/rack/RackSupport.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kWhiteKeyHeight = 12;
// Must equal kSemitoneHeight for a black key to fill its slot exactly.
constexpr int kBlackKeyHeight = 7;
// A chromatic scale of 7 px per semitone: each black key covers its semitone's slot.
constexpr int kSemitoneHeight = 7;
constexpr int kWhiteSemitones[] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kBlackSemitones[] = {1, 3, 6, 8, 10};
constexpr int kWheelNotchDivisor = 5;

// Offset of the j-th black key above the first one. No black key lies between semitones 4 and 5,
// so from j = 2 one more slot is skipped: 0, 14, 35, 49, 63.
int blackKeyOffset(int j)
{
    return kSemitoneHeight * (2 * j + (j > 1 ? 1 : 0));
}

} // namespace

StepKeysWidget::StepKeysWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
{
    setAccessibleName(tr("Step keys"));
    Rack::describeGesture(this, tr("Click a key under a step: that step's note. Right-click: take the note away."));
}

void StepKeysWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const int h = height();
    // Height of the widget's last pixel row above the keyboard's bottom. At height 200 and scroll
    // 168 it is 303, so painting starts in octave 3.
    const int a = kKeyboardHeight - (h + scrollOffset + 1);
    const int bottomOctave = a / kOctaveHeight;
    // One octave more than the height needs, because both the top and the bottom one may be cut
    // off.
    const int octaves = static_cast<int>(std::ceil(h / double(kOctaveHeight))) + 1;
    QFont font = painter.font();
    font.setPixelSize(8);
    painter.setFont(font);

    const std::vector<int> keys = Rack::stepValues(application(), channel, false);
    for (int column = 0; column < static_cast<int>(keys.size()); ++column) {
        const int x = column * Rack::kStepPitch;
        const int stepKey = keys[column];
        painter.setPen(_outlineColor);
        for (int octave = bottomOctave; octave < bottomOctave + octaves; ++octave) {
            const int bottom = kKeyboardHeight - 1 - scrollOffset - kOctaveHeight * octave;
            for (int i = 0; i < 7; ++i) {
                const int key = octave * 12 + kWhiteSemitones[i];
                // Both corners are inclusive, so after the adjustment below neighbouring keys and
                // columns share one outline.
                const QRect rect(QPoint(x, bottom - kWhiteKeyHeight - kWhiteKeyHeight * i),
                                 QPoint(x + Rack::kStepPitch, bottom - kWhiteKeyHeight * i));
                painter.setBrush(key == stepKey ? _activeKeyColor : _whiteKeyColor);
                painter.drawRect(rect.adjusted(0, 0, -1, -1));
                if (column == 0 && i == 0)
                    painter.drawText(rect.adjusted(0, 4, -2, 0), Qt::AlignRight | Qt::AlignVCenter,
                                     QStringLiteral("C%1").arg(octave));
            }
        }
        painter.setPen(_blackKeyColor);
        // A second pass, since the black keys overlap the white ones and must be painted after
        // them.
        for (int octave = bottomOctave; octave < bottomOctave + octaves; ++octave) {
            const int bottom = kKeyboardHeight - 1 - scrollOffset - kOctaveHeight * octave;
            for (int j = 0; j < 5; ++j) {
                const int key = octave * 12 + kBlackSemitones[j];
                const int off = blackKeyOffset(j);
                const QRect rect(QPoint(x, bottom - 2 * kBlackKeyHeight - off),
                                 QPoint(x + Rack::kStepPitch / 2, bottom - kBlackKeyHeight - off));
                painter.setBrush(key == stepKey ? _activeKeyColor : _blackKeyColor);
                painter.drawRect(rect.adjusted(0, 0, -1, -1));
            }
        }
    }
}

void StepKeysWidget::wheelEvent(QWheelEvent* event)
{
    // A wheel notch of 120 units moves the keyboard by 120 / 8 / 5 = 3 px; a device that reports
    // pixels moves it one to one.
    if (event->pixelDelta().isNull())
        scrollOffset -= (event->angleDelta().y() / 8) / kWheelNotchDivisor;
    else
        scrollOffset -= event->pixelDelta().y();
    // The order matters: in a strip taller than the keyboard the upper limit is negative, and the
    // second line brings the offset back to 0.
    scrollOffset = std::min(scrollOffset, kKeyboardHeight - height());
    scrollOffset = std::max(scrollOffset, 0);
    update();
    event->accept();
}

// The left half of a column counts in semitones of 7 px, the right half in white keys of 12 px. At
// scroll 168 and y = 94, v is 410: the left half gives 410 / 7 = 58, the right half octave 4 and
// white key 6, which is 59.
int StepKeysWidget::keyAt(const QPoint& point) const
{
    const int v = kKeyboardHeight - (scrollOffset + point.y());
    if (point.x() % Rack::kStepPitch < Rack::kStepPitch / 2)
        return v / kSemitoneHeight;
    return (v / kOctaveHeight) * 12 + kWhiteSemitones[std::clamp((v % kOctaveHeight) / kWhiteKeyHeight, 0, 6)];
}

void StepKeysWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int step = point.x() / Rack::kStepPitch;
    // The key alone does not reveal a miss: 3 px below the keyboard, −3 / 7 still truncates to key
    // 0. Hence the test of the distance itself below.
    const int key = keyAt(point);
    // Below the lowest key (a strip taller than the keyboard) there is nothing to pick.
    if (kKeyboardHeight - (scrollOffset + point.y()) < 0)
        return;
    update();
    Q_EMIT clicked(event->button(), step, key);
}

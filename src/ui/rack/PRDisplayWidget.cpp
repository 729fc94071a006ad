/*
 * Draws a channel's track in the front pattern as short note lines scaled to one bar, with the
 * play position as a vertical line. doUpdate stores the position and, with full set, also asks for
 * a full paint. paintFull then reads the track from the model again and spreads its keys over the
 * height with range(), while paintPartial draws nothing but the line at cursorX(). The widget
 * keeps the position and the channel index but no note data.
 */
#include "ui/rack/PRDisplayWidget.h"

#include "device/Application.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "ui/rack/RackSupport.h"

#include <QPainter>

#include <algorithm>

namespace {

// The keys take the middle 80 % of the height.
constexpr double kKeyBand = 0.8;

} // namespace

PRDisplayWidget::PRDisplayWidget(QWidget* parent, EditContext* context, int index)
    : DamageWidget(parent)
    , EditContextUser(context)
    , _index(index)
{
    setAccessibleName(tr("Piano roll"));
    Rack::describeGesture(this, tr("Click: open the piano roll."));
    setMinimumWidth(kMinimumWidth);
}

void PRDisplayWidget::setIndex(int index)
{
    _index = index;
    setNeedsFullPaint();
    update();
}

// Without full just the cursor is due to move; after a change to the notes the caller has to set
// full.
void PRDisplayWidget::doUpdate(float position, bool full)
{
    this->position = position;
    if (full)
        setNeedsFullPaint();
    update();
}

QPair<int, int> PRDisplayWidget::range() const
{
    if (!application())
        return {0, 0};
    const Track* track = Rack::frontTrack(application()->project(), _index);
    if (!track || track->items().isEmpty())
        return {0, 0};
    // first() needs at least one item, which the check above ensures.
    int lowest = track->items().first()->note().key();
    int highest = lowest;
    for (const Track::Item* item : track->items()) {
        lowest = std::min(lowest, item->note().key());
        highest = std::max(highest, item->note().key());
    }
    return {lowest, highest};
}

void PRDisplayWidget::paintFull(QPaintEvent* event)
{
    Q_UNUSED(event);
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(_backgroundColor);
    painter.setPen(QPen(_borderColor, 1));
    painter.drawRect(QRect(0, 0, w, h).adjusted(0, 0, -1, -1));
    if (!application())
        return;
    const Project& project = application()->project();
    // Read only: a channel without a track in the front pattern has nothing to draw, and a paint must not
    // store one.
    const Track* track = Rack::frontTrack(project, _index);
    const int barLength = project.getPatternBarLength(project.frontPattern());
    // A pattern without notes has no length to scale by.
    if (!track || barLength <= 0 || w <= 0)
        return;
    painter.setPen(QPen(_itemColor, 1));
    // At a height of 40 the band is 32 and the margin 4: the lowest key lies at y = 36 and the
    // highest at y = 4.
    const int band = static_cast<int>(h * kKeyBand);
    const QPair<int, int> keys = range();
    const int span = keys.second - keys.first;
    const int margin = static_cast<int>((h - band) * 0.5);
    for (const Track::Item* item : track->items()) {
        // In a bar of 4 beats and a width of 192, a note at beat 1 lasting half a beat starts at x
        // = 48 and is 24 px long.
        const int x = static_cast<int>(item->time() / barLength * w);
        const int length = static_cast<int>(item->note().duration() / barLength * w);
        // When all notes share one key the span is 0; they then lie on the bottom line of the band
        // instead of dividing by zero.
        const int offset = span != 0 ? static_cast<int>(double(item->note().key() - keys.first) / span * band) : 0;
        const int y = h - offset - margin;
        painter.drawLine(x, y, x + length, y);
    }
}

// A disabled channel gets no cursor even while the song plays, nor does a position past the end of
// the bar.
int PRDisplayWidget::cursorX() const
{
    if (!application() || !application()->isPlaying())
        return -1;
    const Project& project = application()->project();
    if (_index < 0 || _index >= project.channelCount() || !project.getChannel(_index).enabled())
        return -1;
    const int barLength = project.getPatternBarLength(project.frontPattern());
    float inPattern = 0;
    if (barLength <= 0 || width() <= 0 || !Rack::positionInFrontPattern(project, position, &inPattern)
        || inPattern > barLength)
        return -1;
    // With 4 beats over 192 px a beat is 48 px wide, so position 1.5 gives x = 72.
    return static_cast<int>(inPattern / (float(barLength) / width()));
}

void PRDisplayWidget::paintPartial(QPaintEvent* event)
{
    Q_UNUSED(event);
    const int x = cursorX();
    if (x < 0)
        return;
    QPainter painter(this);
    painter.setPen(QPen(_cursorColor, 1));
    painter.drawLine(x, 0, x, height());
}

void PRDisplayWidget::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    Q_EMIT pianoRollTriggered();
}

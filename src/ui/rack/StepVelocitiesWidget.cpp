/*
 * Draws the velocities of one channel's front track and turns a press back into a velocity.
 * Painting and pressing each look the track up again through the application, so no velocities are
 * kept here. Both use one scale, the height less the headroom, so a press at a bar's top gives
 * about that bar's velocity.
 */
#include "ui/rack/StepVelocitiesWidget.h"

#include "device/Application.h"
#include "model/Project.h"
#include "ui/rack/RackSupport.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

StepVelocitiesWidget::StepVelocitiesWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
{
    setAccessibleName(tr("Step velocities"));
    Rack::describeGesture(this, tr("Click a note's bar: its velocity, by the height clicked."));
}

void StepVelocitiesWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!application() || !Rack::frontTrack(application()->project(), channel))
        return;
    const std::vector<int> velocities = Rack::stepValues(application(), channel, true);
    QPainter painter(this);
    painter.setPen(_barColor.darker(200));
    painter.setBrush(_barColor);
    const int h = height();
    for (int step = 0; step < static_cast<int>(velocities.size()); ++step) {
        const int velocity = velocities[step];
        if (velocity < 0)
            continue;
        // The negative divisor makes bars grow upwards: at height 116, velocity 50 puts the top at
        // 66 and velocity 100 at 16.
        const int top = static_cast<int>(h + (h - kHeadroom) * velocity / -100.0);
        const int x = step * Rack::kStepPitch;
        painter.drawRect(QRect(QPoint(x, top), QPoint(x + Rack::kStepPitch, h)).adjusted(0, 0, -1, -1));
    }
}

void StepVelocitiesWidget::mousePressEvent(QMouseEvent* event)
{
    if (!application())
        return;
    const QPointF point = event->position();
    const int step = static_cast<int>(point.x()) / Rack::kStepPitch;
    const int h = height();
    // The strip is always taller than its headroom in the rack; a shorter one reads every press as full.
    const double barArea = std::max(1, h - kHeadroom);
    const int distance = static_cast<int>(h - point.y());
    // The painting's scale reversed: at height 116 a press at y 66 gives 50, and one at y 10 gives
    // 106, clamped to 100.
    const int velocity = std::clamp(static_cast<int>(distance / barArea * 100.0), 0, 100);
    const Track* track = Rack::frontTrack(application()->project(), channel);
    if (!track || !Rack::itemStartingAt(*track, step))
        return;
    update();
    Q_EMIT clicked(step, velocity);
}

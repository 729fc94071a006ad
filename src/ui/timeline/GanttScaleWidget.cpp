/*
 * Turns the pointer's height above or below the handle's middle into a zoom factor, and shows that
 * factor as the width of a bar.
 */
#include "ui/timeline/GanttScaleWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Zoom gained per pixel above the handle's middle.
constexpr float kScalePerPixel = 0.1f;

} // namespace

GanttScaleWidget::GanttScaleWidget(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(tr("Zoom"));
    setToolTip(tr("Drag up or down to zoom; double click for the normal size"));
}

void GanttScaleWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int y = event->position().toPoint().y();
    // In a handle 40 high, y 10 gives (20 - 10) * 0.1 + 1 = 2; y 35 gives -0.5, raised to
    // MinScale.
    m_scale = std::clamp((height() / 2 - y) * kScalePerPixel + 1.0f, MinScale, MaxScale);
    emit scaleChanged(m_scale);
    update();
}

void GanttScaleWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    m_scale = 1.0f;
    emit scaleChanged(m_scale);
    update();
}

void GanttScaleWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(backgroundRole()).darker(200));
    painter.setBrush(Qt::NoBrush);
    // At 108 wide, scale 1 gives 29 pixels and MaxScale 106, just inside the edges.
    const int bar = static_cast<int>(m_scale / 3.9f * (width() - 8) + 4);
    painter.drawRect(width() / 2 - bar / 2, 2, bar, height() - 4);
}

#include "ui/composer/ScaleWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

const float ScaleWidget::MinScale = 0.1f;
const float ScaleWidget::MaxScale = 4.0f;

namespace {

// Pixels kept free round the square.
constexpr int Margin = 4;
// Scale gained per pixel above the strip's centre.
constexpr float ScalePerPixel = 0.1f;

} // namespace

ScaleWidget::ScaleWidget(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QRect ScaleWidget::square() const
{
    // 3.9 rather than 4: at the largest scale the square is a little wider than width - 4.
    const int side = static_cast<int>(_scale / 3.9f * static_cast<float>((width() - 4) - Margin) + Margin);
    return QRect(width() / 2 - side / 2, height() / 2 - side / 2, side, side);
}

void ScaleWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    // Only the pointer's height counts, not where the drag began; it keeps counting outside the strip.
    const int centre = height() / 2;
    const int y = static_cast<int>(event->position().y());
    const float value = static_cast<float>(centre - y) * ScalePerPixel + 1.0f;
    _scale = std::clamp(value, MinScale, MaxScale);
    Q_EMIT scaleChanged(_scale);
    update();
}

void ScaleWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    _scale = 1.0f;
    Q_EMIT scaleChanged(_scale);
    update();
}

void ScaleWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(backgroundRole()).darker(200));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(square());
}

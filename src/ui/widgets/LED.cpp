/*
 * Draws a lamp and reports presses on it. A press goes from mousePressEvent() through click() to
 * the clicked signal and leaves _lit alone; the lamp lights or darkens only when setOn() is
 * called, which schedules the repaint. Painting and hit testing both take their square from
 * lampRect(), so they agree however large a layout makes the widget.
 */
#include "ui/widgets/LED.h"

#include "ui/widgets/AccessibleControls.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

LED::LED(QWidget* parent, const QColor& color)
    : QWidget(parent)
    , _color(color)
{
    AccessibleControls::install();
}

void LED::setOn(bool on)
{
    if (on == _lit)
        return;
    _lit = on;
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent state(this, changed);
        QAccessible::updateAccessibility(&state);
        // A flip changes the spoken name too, so the state event alone would leave a cached name
        // stale.
        QAccessibleEvent name(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
    }
    // Scheduled, not drawn now, and only on a change: owners set lamps on every frame and while other
    // widgets paint, and a paint from inside a paint recurses.
    update();
}

QRect LED::lampRect() const
{
    QRect square(0, 0, kDiameter, kDiameter);
    square.moveCenter(rect().center());
    return square;
}

void LED::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const QRect square = lampRect();
    const QColor shade = _lit ? _color : _color.darker(200);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto pen = [](const QColor& color, int width) { return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin); };

    painter.setBrush(shade.darker(120));
    painter.setPen(pen(shade.darker(120), 2));
    painter.drawEllipse(square.adjusted(1, 1, -1, -1));

    // Inset 5 at the left and bottom but 2 at the top and right, this 9 pixel disc sits off centre
    // and leaves a darker crescent at the lower left.
    painter.setBrush(shade);
    painter.setPen(pen(shade, 2));
    painter.drawEllipse(square.adjusted(5, 2, -2, -5));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(shade.darker(200), 1));
    painter.drawEllipse(square.adjusted(1, 1, -1, -1));
}

QString LED::nameWithState(const QString& name, bool on)
{
    if (name.isEmpty())
        return on ? tr("On") : tr("Off");
    return (on ? tr("%1 on") : tr("%1 off")).arg(name);
}

void LED::click(bool shift)
{
    Q_EMIT clicked(shift);
}

void LED::mousePressEvent(QMouseEvent* event)
{
    if (!lampRect().contains(event->position().toPoint()))
        return;
    // Equality, not a bit test: Ctrl+Shift counts as a plain click.
    click(QApplication::keyboardModifiers() == Qt::ShiftModifier);
}

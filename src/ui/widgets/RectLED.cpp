#include "ui/widgets/RectLED.h"

#include "ui/widgets/AccessibleControls.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

RectLED::RectLED(QWidget* parent, const QColor& color, const QColor& selectedColor)
    : QWidget(parent)
    , _color(color)
    , _selectedColor(selectedColor)
    , _onFunction([] { return false; })
{
    AccessibleControls::install();
    setMinimumWidth(kWidth);
    setMaximumWidth(kWidth);
}

void RectLED::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    // Scheduled, not drawn now, and only on a change: owners set lamps on every frame and while other
    // widgets paint, and a paint from inside a paint recurses.
    update();
}

void RectLED::setOnFunction(std::function<bool()> on)
{
    _onFunction = on ? std::move(on) : [] { return false; };
}

void RectLED::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const bool on = lit();
    // The owner repaints the lamp on every frame; the function is asked once a frame, here, and a screen
    // reader is told only of a change.
    if (on != _announcedLit) {
        _announcedLit = on;
        if (QAccessible::isActive()) {
            QAccessible::State changed;
            changed.active = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    const QColor fill = on ? (_selected ? _selectedColor : _color) : _color.darker(200);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill);
    painter.setPen(_selected ? QPen(_selectedColor, 2) : QPen(fill.darker(200), 1));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

void RectLED::click(bool shift)
{
    if (shift) {
        setSelected(!_selected);
        return;
    }
    setSelected(true);
    Q_EMIT clicked();
}

void RectLED::doubleClick(bool shift)
{
    if (!shift)
        Q_EMIT doubleClicked();
}

void RectLED::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    click(QApplication::keyboardModifiers() == Qt::ShiftModifier);
}

void RectLED::mouseDoubleClickEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    doubleClick(QApplication::keyboardModifiers() == Qt::ShiftModifier);
}

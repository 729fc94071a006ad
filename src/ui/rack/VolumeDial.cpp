#include "ui/rack/VolumeDial.h"

#include <QMouseEvent>

#include <algorithm>

VolumeDial::VolumeDial(QWidget* parent)
    : ActionDial(parent)
{
}

void VolumeDial::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go on to the row (its context menu), as QDial lets them.
    if (event->button() != Qt::LeftButton || (event->buttons() & ~Qt::LeftButton)) {
        event->ignore();
        return;
    }
    event->accept();
    m_dragging = true;
    m_pressY = qRound(event->position().y());
    m_pressValue = value();
}

void VolumeDial::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    event->accept();
    // Screen y grows downwards: up is louder.
    const int travel = m_pressY - qRound(event->position().y());
    setValue(std::clamp(m_pressValue + travel, minimum(), maximum()));
}

void VolumeDial::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        event->ignore();
        return;
    }
    event->accept();
    m_dragging = false;
}

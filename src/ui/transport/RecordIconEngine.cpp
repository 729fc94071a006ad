/*
 * Paints the icon afresh on each request, in the current push-button colour, with a black dot that
 * turns grey when disabled.
 */
#include "ui/transport/RecordIconEngine.h"

#include <QPainter>
#include <QApplication>
#include <QPalette>

void RecordIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    Q_UNUSED(state);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->fillRect(rect, QApplication::palette("QPushButton").color(QPalette::Button));
    painter->setBrush(mode == QIcon::Disabled ? QColor(128, 128, 128, 255) : QColor(0, 0, 0, 255));
    // The radii are thirds of the sides: 24 by 24 gives a dot 16 across.
    painter->drawEllipse(rect.center(), rect.width() / 3, rect.height() / 3);
    painter->restore();
}

QIconEngine* RecordIconEngine::clone() const
{
    return new RecordIconEngine;
}

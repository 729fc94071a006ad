/*
 * Paints an envelope shape as a line across the widget. The corner points come in periods and
 * levels, and paintEvent() scales them to pixels with the period width and a band that depends on
 * the height. The settings are read through a borrowed pointer at paint time, so code that changes
 * them in place must call update() itself.
 */
#include "ui/psg/SSGEnvelopeDisplayWidget.h"

#include "ui/psg/SSGEnvelopePoints.h"

#include <QPaintEvent>
#include <QPainter>

const int SSGEnvelopeDisplayWidget::PERIOD_WIDTH = kSSGEnvelopePeriodWidth;

SSGEnvelopeDisplayWidget::SSGEnvelopeDisplayWidget(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(tr("Envelope shape"));
}

void SSGEnvelopeDisplayWidget::setSettings(const SSGEnvelopeSettings* settings)
{
    _settings = settings;
    update();
}

QList<QPointF> SSGEnvelopeDisplayWidget::getPoints() const
{
    if (!_settings) {
        return {};
    }
    return ssgEnvelopePoints(*_settings, width());
}

void SSGEnvelopeDisplayWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = event->rect();
    painter.fillRect(area, _backgroundColor);
    if (_settings) {
        painter.setPen(QPen(_envelopeColor, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const QList<QPointF> points = getPoints();
        const SSGEnvelopeBand band = ssgEnvelopeBand(height());
        // At a height of 100 the band is 60 high from row 20, so the point (1, 1) lands on pixel
        // (32, 80).
        const auto place = [&](const QPointF& point) {
            return QPointF(point.x() * PERIOD_WIDTH, point.y() * band.height + band.top);
        };
        for (qsizetype i = 1; i < points.size(); ++i) {
            painter.drawLine(place(points[i - 1]), place(points[i]));
        }
        // A held level runs on to the right edge.
        if (!points.isEmpty() && points.last().x() < qreal(width()) / PERIOD_WIDTH) {
            // At a width of 200 the edge lies at 6.25 periods; a held shape ends at 1, so this
            // line runs from pixel 32 to 200.
            const QPointF last = place(points.last());
            painter.drawLine(last, QPointF(width(), last.y()));
        }
    }
    // On the pixel centres, so the antialiased outline stays one crisp pixel.
    painter.setPen(QPen(_borderColor, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5));
}

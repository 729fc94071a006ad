/*
 * Turns an operator's rates and levels, given as fractions, into up to four points and draws the
 * envelope through them. In these units y is 0 at the top for full level and 1 at the bottom for
 * silence. getPoints does the arithmetic without touching the widget, and paintEvent scales the
 * result and picks the colours. A rate of zero leaves its point, and those that depend on it, at
 * NULL_POINTF.
 */
#include "ui/fm/OPNEnvelopeDisplayWidget.h"

#include "model/OPNEnvelopeSettings.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

// Marks a point the curve does not reach; with fractions from 0 to 1 no real point has negative
// coordinates.
const QPointF OPNEnvelopeDisplayWidget::NULL_POINTF(-1, -1);

namespace {

// A rate's angle from the horizontal: its fraction of the maximum times 90 degrees.
double theta(double fraction)
{
    // Callers must treat both ends apart: 0 would make them divide by a zero tangent, and 1 means
    // a vertical line.
    return fraction * M_PI / 2.0;
}

QPoint toPixels(const QPointF& unit, int height)
{
    // Both axes scale by the height, so a 45 degree slope stays 45 degrees in a widget of any
    // shape, and a slow curve may run past the right edge.
    return QPoint(int(unit.x() * height), int(unit.y() * height));
}

QPen curvePen(const QColor& color)
{
    return QPen(color, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

OPNEnvelopeDisplayWidget::OPNEnvelopeDisplayWidget(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(tr("Envelope"));
}

void OPNEnvelopeDisplayWidget::setSettings(const OPNEnvelopeSettings* settings)
{
    // The editor refreshes all four operators after every edit: a curve whose values stay is not redrawn.
    if (settings == m_settings && (!settings || *settings == m_shown))
        return;
    m_settings = settings;
    // The values are copied because the object can change behind the same pointer, which comparing
    // pointers alone would miss.
    if (settings)
        m_shown = *settings;
    update();
}

QList<QPointF> OPNEnvelopeDisplayWidget::getPoints() const
{
    // Four entries even here, so callers can index the list without checking its size.
    if (!m_settings)
        return {NULL_POINTF, NULL_POINTF, NULL_POINTF, NULL_POINTF};
    return getPoints(*m_settings);
}

QList<QPointF> OPNEnvelopeDisplayWidget::getPoints(const OPNEnvelopeSettings& settings)
{
    const double arf = settings.arf();
    const double t1lf = settings.t1lf();
    const double d1rf = settings.d1rf();
    const double t2lf = settings.t2lf();
    const double d2rf = settings.d2rf();
    const double rrf = settings.rrf();

    QPointF p0 = NULL_POINTF, p1 = NULL_POINTF, p2 = NULL_POINTF, p3 = NULL_POINTF;
    // With all rates and the sustain fraction at 0.5 and t1lf at 0.2, the points are (0.8, 0.2),
    // (1.2, 0.6), (1.6, 1) and (1.6, 1).
    if (arf > 0) {
        p0.setY(t1lf);
        p0.setX(arf == 1 ? 0.0 : (1 - p0.y()) / std::tan(theta(arf)));
        if (d1rf > 0) {
            // The sustain level lies that fraction of the way from the total level down to silence.
            p1.setY(t2lf * (1 - p0.y()) + p0.y());
            p1.setX(d1rf == 1 ? p0.x() : p0.x() + (p1.y() - p0.y()) / std::tan(theta(d1rf)));
            if (d2rf > 0) {
                p2.setY(1);
                p2.setX(d2rf == 1 ? p1.x() : p1.x() + (1 - p1.y()) / std::tan(theta(d2rf)));
            }
            // The release is drawn from the end of the first decay, not of the second.
            if (rrf > 0) {
                p3.setY(1);
                p3.setX(rrf == 1 ? p1.x() : p1.x() + (1 - p1.y()) / std::tan(theta(rrf)));
            }
        }
    }
    return {p0, p1, p2, p3};
}

void OPNEnvelopeDisplayWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRect area = event->rect();
    const int h = rect().height();
    const int w = rect().width();

    painter.fillRect(area, m_backgroundColor);
    if (m_settings) {
        const QList<QPointF> points = getPoints();
        const QPoint bottomLeft(0, h);
        // Without an attack the level never rises, so the curve is a flat line along the bottom.
        if (points[0] == NULL_POINTF) {
            painter.setPen(curvePen(m_envelopeColor));
            painter.drawLine(bottomLeft, QPoint(w, h));
        } else {
            const QPoint a = toPixels(points[0], h);
            painter.setPen(curvePen(m_levelColor));
            painter.drawLine(a, QPoint(a.x(), h));
            painter.setPen(curvePen(m_envelopeColor));
            painter.drawLine(bottomLeft, a);
            if (points[1] == NULL_POINTF) {
                // Without a first decay the level is held to the right edge, and no release is
                // drawn.
                painter.drawLine(a, QPoint(w, a.y()));
            } else {
                const QPoint b = toPixels(points[1], h);
                painter.setPen(curvePen(m_levelColor));
                painter.drawLine(b, QPoint(b.x(), h));
                painter.setPen(curvePen(m_envelopeColor));
                painter.drawLine(a, b);
                if (points[2] == NULL_POINTF)
                    painter.drawLine(b, QPoint(w, b.y()));
                else
                    painter.drawLine(b, toPixels(points[2], h));
                // Second decay and release both start at b; the release comes last and covers the
                // other where they coincide.
                painter.setPen(curvePen(m_releaseColor));
                if (points[3] == NULL_POINTF)
                    painter.drawLine(b, QPoint(w, b.y()));
                else
                    painter.drawLine(b, toPixels(points[3], h));
            }
        }
    }
    painter.setPen(QPen(m_borderColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}

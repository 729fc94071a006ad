/*
 * Draws an envelope through up to four corners, which getPoints() computes and paintEvent() joins.
 * Both coordinates are in units of the widget's height, with y 0 at the top and 1 at the bottom,
 * so angles stay the same at any size. Once a corner is absent, all later ones are too, and the
 * curve runs level from the last one to the right edge.
 */
#include "ui/opl/OPLEnvelopeDisplayWidget.h"

#include "model/OPLEnvelopeSettings.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

// Negative coordinates lie outside the drawing, which sets this marker apart from a drawn corner.
const QPointF OPLEnvelopeDisplayWidget::NULL_POINTF(-1, -1);

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// The horizontal run of a line falling by `drop` at a rate's angle (the rate's fraction of 90 degrees).
double run(double drop, float fraction)
{
    // A fraction of 0.5 is 45 degrees, so the run equals the drop; smaller fractions give longer
    // runs. Callers keep out 0, where the tangent is 0 and would divide by zero.
    return drop / std::tan(double(fraction) * kHalfPi);
}

QPoint toPixels(const QPointF& unit, int height)
{
    // x is scaled by the height as well, to keep the angles. Fractions are cut off: (0.5, 0.25) at
    // height 99 gives (49, 24).
    return QPoint(int(unit.x() * height), int(unit.y() * height));
}

QPen curvePen(const QColor& color)
{
    return QPen(color, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

bool absent(const QPointF& point)
{
    return point == OPLEnvelopeDisplayWidget::NULL_POINTF;
}

} // namespace

OPLEnvelopeDisplayWidget::OPLEnvelopeDisplayWidget(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(tr("Envelope"));
}

void OPLEnvelopeDisplayWidget::setSettings(const OPLEnvelopeSettings* settings)
{
    m_settings = settings;
    // The settings are not copied, so after a change to them another call, even with the same
    // pointer, repaints the curve.
    update();
}

QList<QPointF> OPLEnvelopeDisplayWidget::getPoints() const
{
    QPointF p0 = NULL_POINTF, p1 = NULL_POINTF, p2 = NULL_POINTF, p3 = NULL_POINTF;
    if (!m_settings)
        return {p0, p1, p2, p3};
    const OPLEnvelopeSettings& envelope = *m_settings;
    const float arf = envelope.arf();
    const float drf = envelope.drf();
    const float slf = envelope.slf();
    const float rrf = envelope.rrf();
    const float tlf = envelope.tlf();
    // A rate of 15 gives exactly 1 and a vertical line, where the tangent would be infinite.
    if (arf > 0) {
        p0.setY(tlf);
        // The attack climbs from the bottom left corner to the peak: with tlf 0.2 and arf 0.5 it
        // rises 0.8 and p0 is (0.8, 0.2).
        p0.setX(arf == 1.0f ? 0.0 : run(1.0 - p0.y(), arf));
        if (drf > 0) {
            // The sustain level lies between the peak and silence.
            p1.setY(double(slf) * (1.0 - p0.y()) + p0.y());
            // Going on with slf 0.5 and drf 0.5, p1.y is 0.5 * 0.8 + 0.2 = 0.6 and the fall of 0.4
            // takes a run of 0.4, so p1 is (1.2, 0.6).
            p1.setX(drf == 1.0f ? p0.x() : p0.x() + run(p1.y() - p0.y(), drf));
            if (envelope.type() == OPLEnvelopeSettings::PERCUSSIVE) {
                if (rrf > 0)
                    p2 = QPointF(rrf == 1.0f ? p1.x() : p1.x() + run(1.0 - p1.y(), rrf), 1.0);
            } else {
                const int h = height();
                // Turns the hold's pixels into height units; a widget without height gets no hold
                // rather than a division by zero.
                const double hold = h > 0 ? double(kHoldPixels) / h : 0.0;
                p2 = QPointF(p1.x() + hold, p1.y());
                // With a release rate of 0 p3 stays absent and the note is held at its sustain
                // level.
                if (rrf > 0)
                    p3 = QPointF(rrf == 1.0f ? p2.x() : p2.x() + run(1.0 - p2.y(), rrf), 1.0);
            }
        }
    }
    return {p0, p1, p2, p3};
}

void OPLEnvelopeDisplayWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRect area = event->rect();
    painter.fillRect(area, QBrush(m_backgroundColor, Qt::SolidPattern));
    if (m_settings) {
        const int h = rect().height();
        const int w = rect().width();
        const QList<QPointF> points = getPoints();
        const QPen levelPen = curvePen(m_levelColor);
        const QPen envelopePen = curvePen(m_envelopeColor);
        auto level = [&](const QPoint& from) {
            painter.setPen(levelPen);
            painter.drawLine(from, QPoint(from.x(), h));
        };
        auto line = [&](const QPoint& from, const QPoint& to) {
            painter.setPen(envelopePen);
            painter.drawLine(from, to);
        };
        if (absent(points[0])) {
            // Without an attack the sound never rises: a flat line along the bottom.
            line(QPoint(0, h), QPoint(w, h));
        } else {
            const QPoint p0 = toPixels(points[0], h);
            level(p0);
            line(QPoint(0, h), p0);
            if (absent(points[1])) {
                line(p0, QPoint(w, p0.y()));
            } else {
                const QPoint p1 = toPixels(points[1], h);
                level(p1);
                line(p0, p1);
                if (absent(points[2])) {
                    // Only a percussive envelope with release rate 0 gets here, as a sustained one
                    // has p2 whenever it has p1.
                    line(p1, QPoint(w, p1.y()));
                } else {
                    // The hold of a sustained note is drawn exactly its pixels long, whatever rounding
                    // the unit coordinates suffer.
                    const bool sustained = !absent(points[2]) && points[2].y() == points[1].y()
                        && m_settings->type() != OPLEnvelopeSettings::PERCUSSIVE;
                    const QPoint p2 = sustained ? QPoint(p1.x() + kHoldPixels, p1.y()) : toPixels(points[2], h);
                    line(p1, p2);
                    if (absent(points[3])) {
                        // For a percussive envelope this runs along the bottom after the release,
                        // for a sustained one along the sustain level.
                        line(p2, QPoint(w, p2.y()));
                    } else {
                        const QPoint p3 = toPixels(points[3], h);
                        // Only the release's own run is taken from the unit points and added to
                        // the drawn p2, so the slope starts where the hold ends.
                        line(p2, QPoint(p2.x() + (p3.x() - toPixels(points[2], h).x()), p3.y()));
                    }
                }
            }
        }
    }
    // Drawn last, so that the border lies over the curve.
    painter.setPen(QPen(m_borderColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
}

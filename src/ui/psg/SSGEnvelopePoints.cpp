/*
 * Turns the flags of an envelope shape into the corner points of its line, and centres the band it
 * is drawn in.
 */
#include "ui/psg/SSGEnvelopePoints.h"

QList<QPointF> ssgEnvelopePoints(const SSGEnvelopeSettings& settings, int width)
{
    // An attack starts at the bottom.
    const qreal start = settings.att() ? 1.0 : 0.0;
    QList<QPointF> points{{0.0, start}, {1.0, 1.0 - start}};
    if (!settings.cont()) {
        points.append({1.0, 1.0});
        return points;
    }
    if (settings.hold()) {
        // With alt the level jumps back before it holds: an attack runs from 1 to 0, then stays at
        // 1.
        points.append({1.0, settings.alt() ? start : 1.0 - start});
        return points;
    }
    // A width of 100 gives 3, so the loop ends the line at x = 4, pixel 128, past the edge.
    const int periods = width > 0 ? width / kSSGEnvelopePeriodWidth : 0;
    for (int i = 1; i <= periods; ++i) {
        if (settings.alt()) {
            points.append({qreal(i + 1), i % 2 == 1 ? start : 1.0 - start});
        } else {
            // Two points at the same x draw the vertical jump back to the start.
            points.append({qreal(i), start});
            points.append({qreal(i + 1), 1.0 - start});
        }
    }
    return points;
}

SSGEnvelopeBand ssgEnvelopeBand(int widgetHeight)
{
    SSGEnvelopeBand band;
    band.height = int(float(widgetHeight) * 0.6f);
    band.top = (widgetHeight - band.height) / 2;
    return band;
}

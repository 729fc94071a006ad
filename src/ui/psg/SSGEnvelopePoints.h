#pragma once

#include "model/SSGEnvelopeSettings.h"

#include <QList>
#include <QPointF>

// The width in pixels of one envelope period as the envelope display draws it.
constexpr int kSSGEnvelopePeriodWidth = 32;

// The envelope a shape produces, in envelope units: x counts periods from the left edge, y runs from 0
// (full level, top) to 1 (silence, bottom). Repeating shapes are drawn across width pixels, so the last
// point lies at or beyond the right edge.
QList<QPointF> ssgEnvelopePoints(const SSGEnvelopeSettings& settings, int width);

// The band the envelope is drawn in on a widget of the given height: top is its first row, height its size.
struct SSGEnvelopeBand
{
    int top = 0;
    int height = 0;
};
SSGEnvelopeBand ssgEnvelopeBand(int widgetHeight);

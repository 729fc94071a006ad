/*
 * Formats a period as a frequency: the clock divided by the period times a divider, 512 for the
 * envelope and 32 for noise.
 */
#include "ui/psg/SSGFrequency.h"

namespace {

QString frequencyText(int period, int divider)
{
    float frequency = 0.0f;
    if (period > 0) {
        frequency = float(kSSGClock) / float(period * divider);
    }
    // Six significant digits: envelope period 1 gives 6991.2988, shown as "6991.3 Hz".
    return QStringLiteral("%1 Hz").arg(double(frequency), 0, 'g', 6);
}

} // namespace

QString ssgEnvelopeFrequencyText(int period)
{
    return frequencyText(period, 512);
}

QString ssgNoiseFrequencyText(int period)
{
    return frequencyText(period, 32);
}

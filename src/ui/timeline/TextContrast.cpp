/*
 * Turns colours into relative luminances and compares them: readableOn() rests on ratio(), which
 * rests on luminance(), and no state is kept between calls.
 */
#include "ui/timeline/TextContrast.h"

#include <algorithm>
#include <cmath>

namespace TextContrast {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double luminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ratio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21, in either
    // argument order.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& bottom)
{
    const QColor t = top.toRgb();
    const QColor b = bottom.toRgb();
    // Only the top's alpha counts: at 0.25, a channel of 1 over 0 gives 0.25.
    const double a = t.alphaF();
    auto mix = [a](double upper, double lower) { return upper * a + lower * (1.0 - a); };
    return QColor::fromRgbF(float(mix(t.redF(), b.redF())), float(mix(t.greenF(), b.greenF())),
                            float(mix(t.blueF(), b.blueF())));
}

QColor readableOn(const QColor& ground, const QColor& preferred)
{
    if (ratio(ground, preferred) >= kReadable)
        return preferred;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return ratio(ground, black) >= ratio(ground, white) ? black : white;
}

} // namespace TextContrast

#pragma once

#include <QColor>

// Legibility of text on a coloured ground, measured as the web accessibility guidelines do: the ratio of
// the relative luminances, from 1 (no contrast) to 21 (black on white). 4.5 is the least for small text.
namespace TextContrast {

constexpr double kReadable = 4.5;

double luminance(const QColor& color);
double ratio(const QColor& a, const QColor& b);
// The opaque colour that a translucent top leaves when painted over an opaque bottom.
QColor over(const QColor& top, const QColor& bottom);
// The preferred colour when it reads on the ground, else black or white, whichever contrasts more.
QColor readableOn(const QColor& ground, const QColor& preferred);

} // namespace TextContrast

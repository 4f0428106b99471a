#pragma once

#include <QColor>

// Contrast of two colours as the Web Content Accessibility Guidelines measure it, from 1 (the
// same luminance) to 21 (black on white). Body text needs 4.5, a focus ring 3.
namespace Contrast
{
// Relative luminance of an opaque colour, 0 for black to 1 for white.
double luminance(const QColor &colour);
double ratio(const QColor &a, const QColor &b);

// The colour with its hue and saturation kept and its lightness moved away from the
// background only as far as the ratio needs; the colour itself when it already meets it.
QColor meeting(const QColor &colour, const QColor &background, double minimum);
} // namespace Contrast

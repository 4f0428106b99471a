/*
 * Computes relative luminance and contrast ratio as WCAG defines them. It also finds the nearest
 * lightness of a colour that reaches a required ratio against a background.
 */
#include "core/contrast.h"

#include <QtMath>

namespace
{
double linear(double channel)
{
    // Undoes the sRGB transfer curve, turning a stored channel from 0 to 1 into linear light.
    return channel <= 0.04045 ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
}
} // namespace

double Contrast::luminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double Contrast::ratio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor Contrast::meeting(const QColor &colour, const QColor &background, double minimum)
{
    if (ratio(colour, background) >= minimum)
        return colour;
    const QColor hsl = colour.toHsl();
    // Away from the background: darker on a light one, lighter on a dark one.
    const int step = luminance(background) > 0.18 ? -1 : 1;
    // Walks one lightness unit at a time from the colour's own, so the first hit is the smallest
    // change that meets the ratio.
    for (int lightness = hsl.lightness(); lightness >= 0 && lightness <= 255; lightness += step) {
        const QColor candidate =
            QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness, hsl.alpha()).toRgb();
        if (ratio(candidate, background) >= minimum)
            return candidate;
    }
    // No lightness of that hue meets the ratio, so the extreme in the walk's direction is
    // returned.
    return step < 0 ? QColor(Qt::black) : QColor(Qt::white);
}

/*
 * Moves each channel along a straight line from base to target: with an amount of 0.25, a channel
 * at 0.2 heading for 0.6 becomes 0.3.
 */
#include "Shell/Kit/ColorBlend.h"

#include <algorithm>
#include <cmath>

QColor blendColor(const QColor& target, const QColor& base, double amount)
{
    const QColor t = target.toRgb();
    const QColor b = base.toRgb();
    // std::clamp would pass NaN through, so NaN counts as 0 and gives base.
    const double k = std::isnan(amount) ? 0.0 : std::clamp(amount, 0.0, 1.0);
    const auto mix = [k](float from, float to) { return float(double(from) + (double(to) - double(from)) * k); };
    return QColor::fromRgbF(mix(b.redF(), t.redF()), mix(b.greenF(), t.greenF()), mix(b.blueF(), t.blueF()), 1.0f);
}

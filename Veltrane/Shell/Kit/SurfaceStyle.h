#pragma once

#include "Shell/Kit/KitEnvironment.h"

#include <QColor>

#include <optional>

// The colours of the two surface treatments, worked out from the environment so that the
// widgets only paint them. Both fill with the environment's surface colour.
struct SurfaceStyle
{
    QColor fill;
    QColor border; // an inside border, 1 point wide
    QColor shadow; // transparent: no shadow
    double shadowBlur = 0;
    double shadowOffsetY = 0;

    // Cards: the primary colour at 0.10 (dark) or 0.075 (light) as the border; no shadow.
    static SurfaceStyle card(const KitEnvironment& environment);
    // Chrome: the tint at 0.45 as the border when there is one (the fill never takes it),
    // otherwise the primary colour at 0.14 (dark) or 0.10 (light); a black shadow at 0.32
    // (dark) or 0.14 (light), blur 14, 5 points down.
    static SurfaceStyle chrome(const KitEnvironment& environment, const std::optional<QColor>& tint);
};

inline QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

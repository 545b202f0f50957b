#pragma once

#include <QColor>

// The colour mix of the glyph icon and the pages: each of red, green and blue moves from
// `base` toward `target` by `amount`, clamped to 0 ... 1, in sRGB. The result is always
// opaque; the inputs' opacities are not mixed.
QColor blendColor(const QColor& target, const QColor& base, double amount);

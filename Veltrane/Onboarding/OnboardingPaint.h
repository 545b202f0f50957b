#pragma once

#include "Settings/AppTheme.h"
#include "Settings/ThemeRGB.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// The pure arithmetic behind the first-run screens' look: the theme colours, the stops of
// the backdrop field, the ring squares and the card border. The widgets only paint what
// these return, so every number can be checked without drawing.
namespace OnboardingPaint {

// The two colours every theme lends the first-run screens: its accent (the same as the
// palette's) and a lighter glow used by the artwork. Both opaque sRGB.
struct ThemeColors
{
    ThemeRGB accent;
    ThemeRGB glow;
};
ThemeColors themeColors(AppTheme theme);

// The three stops of the field's diagonal gradient: `tint` darkened (mixed toward black) by
// 0.6 × depth, by depth, and by min(depth + 0.3, 0.85); each amount clamped to 0...1.
QList<QColor> fieldStops(const QColor& tint, double depth);

// One ring square, in the space's coordinates.
struct Ring
{
    QRectF rect;
    double cornerRadius = 0;
    double opacity = 0; // of the ring's colour
};
// `count` concentric squares centred in a w × h space, smallest first: ring i of count has
// side min(w, h) × i / count, corner radius 0.2237 × side and opacity 0.03 + 0.16 × (1 − i /
// count). A count below 1, or a space without area, gives no rings.
QList<Ring> rings(double width, double height, int count);

// The border of an onboarding card, drawn inside its edge.
struct CardBorder
{
    QColor color;
    double width = 1;
};
// Selected: the tint (the accent when there is none) at 0.85, 1.5 wide. Not selected: the
// primary colour at 0.1 (dark) or 0.08 (light), 1 wide.
CardBorder cardBorder(bool selected, const std::optional<QColor>& tint, const QColor& accent, bool dark);
// The opacity of the tint layer over the card's fill: 0.09 selected, 0.04 not.
double cardTintOpacity(bool selected);

// `path` with the home folder written as "~" when it starts the path ("~" alone for the
// home folder itself); other paths unchanged. A home of "" or "/" abbreviates nothing.
QString abbreviatedPath(const QString& path, const QString& home);

} // namespace OnboardingPaint

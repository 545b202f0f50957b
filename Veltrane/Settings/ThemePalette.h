#pragma once

#include "Settings/AppTheme.h"
#include "Settings/ColorScheme.h"
#include "Settings/ThemeRGB.h"

#include <QColor>
#include <QList>

// The colours of each theme. The accent, the secondary colour, the two backgrounds and
// the light surface are fixed table rows; the sidebar, the dark surface and the gradient
// are worked out from them. Each call computes afresh; nothing is cached.
namespace ThemePalette {

ThemeRGB accentRGB(AppTheme theme);
ThemeRGB secondaryRGB(AppTheme theme);

// The window background: the theme's row of the dark or the light table.
ThemeRGB backgroundRGB(AppTheme theme, ColorScheme scheme);

// The sidebar tint. Dark: the background moved 30 % toward black. Light: the background
// moved 4.5 % toward the accent, then 2.5 % toward black.
ThemeRGB sidebarRGB(AppTheme theme, ColorScheme scheme);

// The card surface. Dark: the background moved 5.5 % toward white. Light: the theme's row
// of the light surface table (not derived from the light background).
ThemeRGB surfaceRGB(AppTheme theme, ColorScheme scheme);

// The three stops of the theme's gradient: the accent darkened by k0, the accent darkened
// by k1, and the secondary colour moved 35 % toward the accent and darkened by h, with
// (k0, k1, h) = (0.55, 0.22, 0.18) in the dark scheme and (0.42, 0.10, 0.06) otherwise.
QList<ThemeRGB> gradientStops(AppTheme theme, ColorScheme scheme);
// The same stops as opaque colours, in the same order.
QList<QColor> gradientColors(AppTheme theme, ColorScheme scheme);

} // namespace ThemePalette

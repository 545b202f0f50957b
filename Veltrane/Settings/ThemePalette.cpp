/*
 * Keeps a table of fixed colours for each theme and works out the others by linear mixing. The
 * public functions reach their theme's row through one range-checked lookup, directly or by way of
 * the gradient stops, then return an entry or mix from it. Mixing stays within 0 to 1 as long as
 * the colours and the amounts do. A theme value outside the table throws std::logic_error.
 */
#include "Settings/ThemePalette.h"

#include <iterator>
#include <stdexcept>

namespace {

// One theme's row. The table fills it by position and all five fields have the same type, so
// reordering them would swap colours without a compile error.
struct ThemeColors
{
    ThemeRGB darkBackground;
    ThemeRGB lightBackground;
    ThemeRGB lightSurface;
    ThemeRGB accent;
    ThemeRGB secondary;
};

// Indexed by AppTheme, in declaration order. Every number is fixed on its own: the light
// surface, for one, is not a mix of the light background.
constexpr ThemeColors themeColors[] = {
    /* cobalt */ {
        {0.075, 0.09, 0.13}, {0.953, 0.963, 0.988}, {0.9898, 0.99304, 0.99952}, {0.15, 0.42, 0.96}, {0.25, 0.72, 0.98}},
    /* forest */
    {{0.068, 0.1, 0.086}, {0.948, 0.972, 0.957}, {0.9886, 0.99424, 0.99244}, {0.05, 0.52, 0.37}, {0.22, 0.82, 0.58}},
    /* sunset */
    {{0.118, 0.088, 0.07}, {0.988, 0.962, 0.94}, {0.99832, 0.99196, 0.98872}, {0.86, 0.33, 0.06}, {0.99, 0.6, 0.28}},
    /* graphite */
    {{0.1, 0.102, 0.114}, {0.958, 0.96, 0.966}, {0.99256, 0.99328, 0.9946}, {0.38, 0.44, 0.55}, {0.6, 0.66, 0.76}},
    /* obsidian */
    {{0.058, 0.055, 0.05}, {0.955, 0.943, 0.92}, {0.99568, 0.9934, 0.9898}, {0.64, 0.45, 0.15}, {0.96, 0.8, 0.46}},
    /* lagoon */
    {{0.052, 0.1, 0.108}, {0.942, 0.972, 0.972}, {0.98824, 0.994, 0.9946}, {0.02, 0.5, 0.55}, {0.35, 0.86, 0.82}},
    /* ruby */
    {{0.115, 0.068, 0.082}, {0.985, 0.953, 0.958}, {0.99736, 0.98968, 0.9916}, {0.78, 0.14, 0.3}, {1.0, 0.5, 0.52}},
    /* amethyst */
    {{0.092, 0.078, 0.13}, {0.963, 0.953, 0.99}, {0.994, 0.99184, 0.99832}, {0.5, 0.32, 0.86}, {0.8, 0.6, 1.0}},
};

// A theme added to the raw value rows without its colours fails to compile. Only the lengths are
// compared, so the order of the rows still has to be kept by hand.
static_assert(std::size(themeColors) == std::size(RawValueTable<AppTheme>::rows));

const ThemeColors& colorsOf(AppTheme theme)
{
    // Checked rather than trusted: a stray integer cast to AppTheme must not read past
    // the table.
    const auto index = std::size_t(theme);
    // The cast to an unsigned type turns a negative value into a huge index, so this one
    // comparison covers both ends.
    if (index >= std::size(themeColors))
        throw std::logic_error("AppTheme out of range");
    return themeColors[index];
}

// Each component c of the colour becomes c + (target - c) * amount.
ThemeRGB movedToward(const ThemeRGB& colour, const ThemeRGB& target, double amount)
{
    return {colour.r + (target.r - colour.r) * amount, colour.g + (target.g - colour.g) * amount,
            colour.b + (target.b - colour.b) * amount};
}

// Equals a move toward black by 1 - factor: a factor of 0.7 is a move of 30 %.
ThemeRGB scaled(const ThemeRGB& colour, double factor)
{
    return {colour.r * factor, colour.g * factor, colour.b * factor};
}

constexpr ThemeRGB white{1, 1, 1};

} // namespace

namespace ThemePalette {

ThemeRGB accentRGB(AppTheme theme)
{
    return colorsOf(theme).accent;
}

ThemeRGB secondaryRGB(AppTheme theme)
{
    return colorsOf(theme).secondary;
}

ThemeRGB backgroundRGB(AppTheme theme, ColorScheme scheme)
{
    const ThemeColors& colors = colorsOf(theme);
    return scheme == ColorScheme::dark ? colors.darkBackground : colors.lightBackground;
}

ThemeRGB sidebarRGB(AppTheme theme, ColorScheme scheme)
{
    const ThemeColors& colors = colorsOf(theme);
    if (scheme == ColorScheme::dark)
        return scaled(colors.darkBackground, 0.7);
    // For the red of cobalt: 0.953 + (0.15 - 0.953) * 0.045 = 0.916865, then times 0.975 gives
    // about 0.894.
    return scaled(movedToward(colors.lightBackground, colors.accent, 0.045), 0.975);
}

ThemeRGB surfaceRGB(AppTheme theme, ColorScheme scheme)
{
    const ThemeColors& colors = colorsOf(theme);
    if (scheme == ColorScheme::dark)
        return movedToward(colors.darkBackground, white, 0.055);
    return colors.lightSurface;
}

QList<ThemeRGB> gradientStops(AppTheme theme, ColorScheme scheme)
{
    const ThemeColors& colors = colorsOf(theme);
    const bool dark = scheme == ColorScheme::dark;
    // These are amounts of darkening, so a stop keeps 1 minus its amount: the first one keeps 45 %
    // of the accent in the dark scheme and 58 % otherwise.
    const double k0 = dark ? 0.55 : 0.42;
    const double k1 = dark ? 0.22 : 0.10;
    const double h = dark ? 0.18 : 0.06;
    return {
        scaled(colors.accent, 1 - k0),
        scaled(colors.accent, 1 - k1),
        scaled(movedToward(colors.secondary, colors.accent, 0.35), 1 - h),
    };
}

QList<QColor> gradientColors(AppTheme theme, ColorScheme scheme)
{
    QList<QColor> colors;
    for (const ThemeRGB& stop : gradientStops(theme, scheme))
        colors.append(stop.toColor());
    return colors;
}

} // namespace ThemePalette

/*
 * Computes the colours, ring geometry, border styles and path text that the first-run widgets
 * draw, without painting or keeping state. Each function depends on its arguments and on the
 * shared palette and style helpers, so callers can ask again at every paint.
 */
#include "Onboarding/OnboardingPaint.h"

#include "Settings/ThemePalette.h"
#include "Shell/Kit/ColorBlend.h"
#include "Shell/Kit/KitStyle.h"

#include <algorithm>

namespace OnboardingPaint {

ThemeColors themeColors(AppTheme theme)
{
    // The accent is the palette's; only the glow is the first-run screens' own.
    ThemeRGB glow;
    // There is no default case, so a compiler can warn when a new theme has no glow here.
    switch (theme) {
    case AppTheme::cobalt: glow = {0.25, 0.72, 0.98}; break;
    case AppTheme::forest: glow = {0.22, 0.82, 0.58}; break;
    case AppTheme::sunset: glow = {0.99, 0.60, 0.28}; break;
    case AppTheme::graphite: glow = {0.60, 0.66, 0.76}; break;
    case AppTheme::obsidian: glow = {0.96, 0.80, 0.46}; break;
    case AppTheme::lagoon: glow = {0.35, 0.86, 0.82}; break;
    case AppTheme::ruby: glow = {1.00, 0.50, 0.52}; break;
    case AppTheme::amethyst: glow = {0.80, 0.60, 1.00}; break;
    }
    return {ThemePalette::accentRGB(theme), glow};
}

QList<QColor> fieldStops(const QColor& tint, double depth)
{
    const QColor black(0, 0, 0);
    // The last fraction is capped: a depth of 0.5 gives 0.3, 0.5 and 0.8, while 0.6 gives 0.36,
    // 0.6 and 0.85.
    return {blendColor(black, tint, 0.6 * depth), blendColor(black, tint, depth),
            blendColor(black, tint, std::min(depth + 0.3, 0.85))};
}

QList<Ring> rings(double width, double height, int count)
{
    QList<Ring> result;
    const double side = std::min(width, height);
    // Without a ring or a positive side the list is empty, which also keeps the division by count
    // away from zero.
    if (count < 1 || !(side > 0))
        return result;
    for (int i = 1; i <= count; ++i) {
        // Rings run from the innermost outwards and fade as they grow. In 400 × 300 with four
        // rings, the first is 75 wide at (162.5, 112.5) with opacity 0.15; the last is 300 wide
        // with 0.03.
        const double fraction = double(i) / count;
        const double d = side * fraction;
        const QRectF rect((width - d) / 2, (height - d) / 2, d, d);
        result.append({rect, 0.2237 * d, 0.03 + 0.16 * (1 - fraction)});
    }
    return result;
}

CardBorder cardBorder(bool selected, const std::optional<QColor>& tint, const QColor& accent, bool dark)
{
    if (selected) {
        QColor color = tint.value_or(accent);
        // Replaces whatever alpha the tint or accent carried.
        color.setAlphaF(0.85f);
        return {color, 1.5};
    }
    QColor color = KitStyle::primaryLabel(dark);
    color.setAlphaF(dark ? 0.1f : 0.08f);
    return {color, 1};
}

double cardTintOpacity(bool selected)
{
    return selected ? 0.09 : 0.04;
}

QString abbreviatedPath(const QString& path, const QString& home)
{
    QString root = home;
    // Trailing slashes go, but one character is kept so that a home of "/" is still recognised
    // below and leaves paths unabbreviated.
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (root.isEmpty() || root == QLatin1String("/"))
        return path;
    if (path == root)
        return QStringLiteral("~");
    // The added slash stops a sibling from matching: with home /home/me, /home/me/Docs becomes
    // ~/Docs and /home/me2 stays whole.
    if (path.startsWith(root + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(root.size());
    return path;
}

} // namespace OnboardingPaint

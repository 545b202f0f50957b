/*
 * Turns an environment, and for chrome an optional tint, into the finished colours and shadow
 * measures that a surface is painted with.
 */
#include "Shell/Kit/SurfaceStyle.h"

#include "Shell/Kit/KitStyle.h"

SurfaceStyle SurfaceStyle::card(const KitEnvironment& environment)
{
    const bool dark = environment.isDark();
    // The transparent shadow has alpha 0, which makes SurfaceFrame skip its shadow rings.
    return {
        environment.surfaceColor(),
        withOpacity(environment.primary(), dark ? KitStyle::cardBorderOpacityDark : KitStyle::cardBorderOpacityLight),
        Qt::transparent, 0, 0};
}

SurfaceStyle SurfaceStyle::chrome(const KitEnvironment& environment, const std::optional<QColor>& tint)
{
    const bool dark = environment.isDark();
    // withOpacity multiplies the alpha a colour already has: at 0.45, a half-transparent tint ends
    // up at about 0.225.
    const QColor border = tint
        ? withOpacity(*tint, KitStyle::chromeTintBorderOpacity)
        : withOpacity(environment.primary(),
                      dark ? KitStyle::chromeBorderOpacityDark : KitStyle::chromeBorderOpacityLight);
    return {
        environment.surfaceColor(), border,
        QColor::fromRgbF(0, 0, 0, float(dark ? KitStyle::chromeShadowOpacityDark : KitStyle::chromeShadowOpacityLight)),
        KitStyle::chromeShadowBlur, KitStyle::chromeShadowOffsetY};
}

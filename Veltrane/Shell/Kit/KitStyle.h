#pragma once

#include <QColor>

// Every visual constant of the kit in one place: radii, paddings, spacings and the
// opacities that differ between the dark and the light colour scheme. Components read
// these names instead of repeating numbers, so a look is changed here once.
namespace KitStyle {

// Label colours of the two schemes: the primary text colour, the one every neutral border
// and fill is a fraction of.
inline QColor primaryLabel(bool dark)
{
    return dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
}
inline QColor secondaryLabel(bool dark)
{
    return dark ? QColor::fromRgbF(1, 1, 1, 0.55f) : QColor::fromRgbF(0, 0, 0, 0.5f);
}
inline QColor tertiaryLabel(bool dark)
{
    return dark ? QColor::fromRgbF(1, 1, 1, 0.25f) : QColor::fromRgbF(0, 0, 0, 0.26f);
}
// The neutral control background a surface has when the window shows no backdrop.
inline QColor controlBackground(bool dark)
{
    return dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
}
// The plain window colour behind a window without a backdrop.
inline QColor windowBackground(bool dark)
{
    return dark ? QColor(40, 40, 40) : QColor(236, 236, 236);
}

// The named colours of states and badges.
inline QColor blue()
{
    return QColor(10, 132, 255);
}
inline QColor orange()
{
    return QColor(255, 159, 10);
}
inline QColor mint()
{
    return QColor(0, 199, 190);
}
inline QColor green()
{
    return QColor(48, 209, 88);
}
inline QColor red()
{
    return QColor(255, 69, 58);
}

// Card surface.
inline constexpr double cardBorderWidth = 1;
inline constexpr double cardBorderOpacityDark = 0.10;
inline constexpr double cardBorderOpacityLight = 0.075;

// Chrome surface.
inline constexpr double chromeTintBorderOpacity = 0.45;
inline constexpr double chromeBorderOpacityDark = 0.14;
inline constexpr double chromeBorderOpacityLight = 0.10;
inline constexpr double chromeShadowOpacityDark = 0.32;
inline constexpr double chromeShadowOpacityLight = 0.14;
inline constexpr double chromeShadowBlur = 14;
inline constexpr double chromeShadowOffsetY = 5;

// Status badge.
inline constexpr int badgePaddingX = 9;
inline constexpr int badgePaddingY = 5;
inline constexpr double badgeRadius = 5;
inline constexpr double badgeFillOpacity = 0.08;

// Section header.
inline constexpr int headerSpacing = 12;
inline constexpr int headerLineSpacing = 3;
inline constexpr int headerMinimumGap = 16;

// Metric tile.
inline constexpr int tileSpacing = 10;
inline constexpr int tileHeaderSpacing = 7;
inline constexpr int tilePadding = 18;
inline constexpr int tileMinimumHeight = 112;
inline constexpr double tileRadius = 14;
inline constexpr double tileValuePointSize = 28;
inline constexpr double tileValueMinimumScale = 0.75;

// Link button.
inline constexpr double pressedOpacity = 0.6;

// Filter chip.
inline constexpr int chipSpacing = 6;
inline constexpr int chipMinimumHeight = 28;
inline constexpr int chipLeadingWithSymbol = 10;
inline constexpr int chipTrailingWithCount = 5;
inline constexpr int chipPlainPadding = 12;
inline constexpr double chipTitlePointSize = 12.5;
inline constexpr double chipSmallPointSize = 11;
inline constexpr double chipHoverOpacityDark = 0.12;
inline constexpr double chipHoverOpacityLight = 0.085;
inline constexpr double chipRestOpacityDark = 0.065;
inline constexpr double chipRestOpacityLight = 0.045;
inline constexpr double chipBorderOpacityDark = 0.09;
inline constexpr double chipBorderOpacityLight = 0.07;
inline constexpr int filterRowSpacing = 7;

// Browser cells.
inline constexpr double cellSelectedFillDark = 0.20;
inline constexpr double cellSelectedFillLight = 0.12;
inline constexpr double cellSelectedOutlineOpacity = 0.75;
inline constexpr double cellSelectedOutlineWidth = 1.5;
inline constexpr double cellFillDark = 0.055;
inline constexpr double cellFillLight = 0.035;
inline constexpr double cellOutlineDark = 0.10;
inline constexpr double cellOutlineLight = 0.07;
inline constexpr double cellOutlineWidth = 0.5;

// Controls bar.
inline constexpr int controlsSpacing = 10;
inline constexpr int controlsMinimumGap = 8;
inline constexpr int busySpacing = 6;

// Transfer strip.
inline constexpr int stripSpacing = 12;
inline constexpr int stripPaddingX = 16;
inline constexpr int stripPaddingY = 10;
inline constexpr double stripRadius = 22;
inline constexpr int stripRingSide = 30;
inline constexpr double stripRingWidth = 4;
inline constexpr double stripRingTrackOpacity = 0.18;
inline constexpr double stripMinimumProgress = 0.02;

// Window.
inline constexpr int windowMinimumWidth = 1040;
inline constexpr int windowMinimumHeight = 680;

// Backdrops.
inline constexpr double bannerFadeHeight = 26;
inline constexpr int backdropCacheEntries = 24;

} // namespace KitStyle

// Text styles, in points: the platform's title 3, callout and caption.
namespace KitStyle {
inline constexpr double title3PointSize = 15;
inline constexpr double calloutPointSize = 12;
inline constexpr double captionPointSize = 10;
} // namespace KitStyle

#pragma once

#include "Settings/AppAppearanceMode.h"
#include "Settings/AppTheme.h"
#include "Settings/BackgroundChoice.h"
#include "Settings/ColorScheme.h"

#include <QColor>
#include <QPalette>

class AppSettings;
class QWidget;

// The theme palette a themed view reads: the selected theme, and whether the window shows
// a backdrop of its own (its effective window background is anything but off). The default
// is cobalt, not themed.
struct ThemePaletteValue
{
    AppTheme theme = AppTheme::cobalt;
    bool isThemed = false;

    static ThemePaletteValue make(AppTheme theme, const BackgroundChoice& effectiveWindowBackground);
    static ThemePaletteValue fromSettings(const AppSettings& settings);

    friend bool operator==(const ThemePaletteValue&, const ThemePaletteValue&) = default;
};

// Dark or light. Qt 6.4 has no colour-scheme hint, so a forced appearance decides, and when
// the appearance follows the system, the lightness of the palette's window colour does.
ColorScheme resolveColorScheme(AppAppearanceMode mode, const QPalette& systemPalette);

// What every kit component reads besides its own inputs: the palette and the colour scheme.
// A window sets it once on its top widget; a widget finds it by walking up its parents, and
// one outside any window that sets it gets the defaults (cobalt, not themed, light).
struct KitEnvironment
{
    ThemePaletteValue palette;
    ColorScheme scheme = ColorScheme::light;

    bool isDark() const { return scheme == ColorScheme::dark; }
    // The fill of cards and chrome surfaces: the theme's surface colour for the scheme when
    // themed, the neutral control background otherwise.
    QColor surfaceColor() const;
    QColor primary() const;
    QColor secondary() const;
    QColor tertiary() const;
    // The theme's accent, opaque: the tint of selection marks, rings and chips.
    QColor accent() const;

    // Stores `environment` on `widget` and repaints it with everything inside it.
    static void set(QWidget* widget, const KitEnvironment& environment);
    static KitEnvironment of(const QWidget* widget);

    friend bool operator==(const KitEnvironment&, const KitEnvironment&) = default;
};

/*
 * Resolves a colour scheme and a theme palette from the settings and puts both on a window, as its
 * widget palette and as its kit environment.
 */
#include "Shell/WindowLook.h"

#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitPalette.h"

#include <QWidget>

namespace WindowLook {

void apply(QWidget* window, const AppSettings& settings, const QPalette& systemPalette)
{
    const ColorScheme scheme = resolveColorScheme(settings.appearanceMode(), systemPalette);
    const ThemePaletteValue palette = ThemePaletteValue::fromSettings(settings);
    window->setPalette(KitPalette::forScheme(scheme, ThemePalette::accentRGB(palette.theme).toColor()));
    KitEnvironment::set(window, {palette, scheme});
}

void follow(QWidget* window, AppSettings& settings, const QPalette& systemPalette)
{
    // The system palette is captured by value, so each later run uses the one given here. The
    // window is the connections' context object, which ends them before its pointer goes stale.
    const auto relook = [window, &settings, systemPalette] { apply(window, settings, systemPalette); };
    QObject::connect(&settings, &AppSettings::appearanceModeChanged, window, relook);
    QObject::connect(&settings, &AppSettings::selectedThemeChanged, window, relook);
    QObject::connect(&settings, &AppSettings::windowBackgroundChanged, window, relook);
    relook();
}

} // namespace WindowLook

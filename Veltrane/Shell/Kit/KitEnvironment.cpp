/*
 * Carries theme and colour scheme down a widget tree without passing them to each constructor.
 * set() stores the values as a dynamic property on one widget, then notifies that widget and its
 * descendants; a themed widget responds by calling of(), which climbs to the nearest ancestor
 * holding the property. The property must therefore be written before anyone is notified.
 */
#include "Shell/Kit/KitEnvironment.h"

#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitThemed.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* environmentProperty = "veltraneKitEnvironment";

} // namespace

ThemePaletteValue ThemePaletteValue::make(AppTheme theme, const BackgroundChoice& effectiveWindowBackground)
{
    // Any background other than off counts as themed, whichever theme is selected.
    return {theme, effectiveWindowBackground != BackgroundChoice::off()};
}

ThemePaletteValue ThemePaletteValue::fromSettings(const AppSettings& settings)
{
    return make(settings.selectedTheme(), settings.effectiveWindowBackground());
}

ColorScheme resolveColorScheme(AppAppearanceMode mode, const QPalette& systemPalette)
{
    switch (mode) {
    case AppAppearanceMode::dark: return ColorScheme::dark;
    case AppAppearanceMode::light: return ColorScheme::light;
    case AppAppearanceMode::system: break;
    }
    // Only the system mode gets here. A window colour of exactly half lightness counts as light.
    return systemPalette.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

QColor KitEnvironment::surfaceColor() const
{
    if (palette.isThemed)
        return ThemePalette::surfaceRGB(palette.theme, scheme).toColor();
    return KitStyle::controlBackground(isDark());
}

QColor KitEnvironment::primary() const
{
    return KitStyle::primaryLabel(isDark());
}

QColor KitEnvironment::secondary() const
{
    return KitStyle::secondaryLabel(isDark());
}

QColor KitEnvironment::tertiary() const
{
    return KitStyle::tertiaryLabel(isDark());
}

QColor KitEnvironment::accent() const
{
    return ThemePalette::accentRGB(palette.theme).toColor();
}

void KitEnvironment::set(QWidget* widget, const KitEnvironment& environment)
{
    if (!widget)
        return;
    // Plain values in a fixed order: theme, themed flag, scheme. of() reads them back by position,
    // so the two must change together.
    widget->setProperty(
        environmentProperty,
        QVariantList{int(environment.palette.theme), environment.palette.isThemed, int(environment.scheme)});
    const auto refresh = [](QWidget* w) {
        // The cross-cast finds the themed interface on widgets that have it; the others are simply
        // repainted.
        if (auto* themed = dynamic_cast<KitThemed*>(w))
            themed->environmentChanged();
        w->update();
    };
    refresh(widget);
    // A view may rebuild its content when told (the overview's plan rows): the ones it
    // deletes are skipped, the ones it makes take the environment from their parents.
    const QList<QWidget*> children = widget->findChildren<QWidget*>();
    // findChildren() returns raw pointers, which would dangle if a refresh deleted a widget later
    // in the list; a QPointer turns null instead.
    const QList<QPointer<QWidget>> guarded(children.cbegin(), children.cend());
    for (const QPointer<QWidget>& child : guarded) {
        if (child)
            refresh(child);
    }
}

KitEnvironment KitEnvironment::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant stored = w->property(environmentProperty);
        // The nearest stored value wins, so a subtree with its own environment keeps it when an
        // outer widget's is set.
        if (!stored.isValid())
            continue;
        const QVariantList fields = stored.toList();
        // A list of the wrong length ends the search with the defaults instead of trying further
        // up.
        if (fields.size() != 3)
            break;
        return {{AppTheme(fields[0].toInt()), fields[1].toBool()}, ColorScheme(fields[2].toInt())};
    }
    return {};
}

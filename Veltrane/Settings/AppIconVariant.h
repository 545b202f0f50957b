#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QString>

#include <optional>

// The application icon the user chose: the application's own, or one of four coloured
// variants named after four of the themes. Stored by raw value; `defaultIcon` is stored
// as "default" (a keyword in C++), the others as their case names.
enum class AppIconVariant { defaultIcon, cobalt, forest, sunset, graphite };

template<>
struct RawValueTable<AppIconVariant>
{
    static constexpr const char* name = "AppIconVariant";
    static constexpr RawValueRow<AppIconVariant> rows[] = {
        {AppIconVariant::defaultIcon, "default"}, {AppIconVariant::cobalt, "cobalt"},
        {AppIconVariant::forest, "forest"},       {AppIconVariant::sunset, "sunset"},
        {AppIconVariant::graphite, "graphite"},
    };
};

// The coloured variants reuse the title keys of their themes.
template<>
struct TitleKeyTable<AppIconVariant>
{
    static constexpr TitleKeyRow<AppIconVariant> rows[] = {
        {AppIconVariant::defaultIcon, "settings.appicon.variant.default"},
        {AppIconVariant::cobalt, "settings.appearance.theme.cobalt"},
        {AppIconVariant::forest, "settings.appearance.theme.forest"},
        {AppIconVariant::sunset, "settings.appearance.theme.sunset"},
        {AppIconVariant::graphite, "settings.appearance.theme.graphite"},
    };
};

namespace AppIconVariants {

// The name of the variant's image among the bundled icons ("AppIconVariant-cobalt", ...);
// none for the default, which is the application's own icon.
std::optional<QString> assetName(AppIconVariant variant);

} // namespace AppIconVariants

#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QString>

// The colour theme. Stored by raw value, the case name. Its colours are in ThemePalette.
enum class AppTheme { cobalt, forest, sunset, graphite, obsidian, lagoon, ruby, amethyst };

template<>
struct RawValueTable<AppTheme>
{
    static constexpr const char* name = "AppTheme";
    static constexpr RawValueRow<AppTheme> rows[] = {
        {AppTheme::cobalt, "cobalt"},     {AppTheme::forest, "forest"},     {AppTheme::sunset, "sunset"},
        {AppTheme::graphite, "graphite"}, {AppTheme::obsidian, "obsidian"}, {AppTheme::lagoon, "lagoon"},
        {AppTheme::ruby, "ruby"},         {AppTheme::amethyst, "amethyst"},
    };
};

// "settings.appearance.theme." followed by the raw value. The coloured application icons
// reuse the keys of the themes they are named after.
template<>
struct TitleKeyTable<AppTheme>
{
    static constexpr TitleKeyRow<AppTheme> rows[] = {
        {AppTheme::cobalt, "settings.appearance.theme.cobalt"},
        {AppTheme::forest, "settings.appearance.theme.forest"},
        {AppTheme::sunset, "settings.appearance.theme.sunset"},
        {AppTheme::graphite, "settings.appearance.theme.graphite"},
        {AppTheme::obsidian, "settings.appearance.theme.obsidian"},
        {AppTheme::lagoon, "settings.appearance.theme.lagoon"},
        {AppTheme::ruby, "settings.appearance.theme.ruby"},
        {AppTheme::amethyst, "settings.appearance.theme.amethyst"},
    };
};

namespace AppThemes {

// The sentence under the theme's name: its title key followed by ".description".
QString detailKey(AppTheme theme);
QString detailText(AppTheme theme);

} // namespace AppThemes

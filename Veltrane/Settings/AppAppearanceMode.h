#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

// Follow the system's colour scheme, or force light or dark on the application's windows.
// Stored by raw value, the case name.
enum class AppAppearanceMode { system, light, dark };

template<>
struct RawValueTable<AppAppearanceMode>
{
    static constexpr const char* name = "AppAppearanceMode";
    static constexpr RawValueRow<AppAppearanceMode> rows[] = {
        {AppAppearanceMode::system, "system"},
        {AppAppearanceMode::light, "light"},
        {AppAppearanceMode::dark, "dark"},
    };
};

template<>
struct TitleKeyTable<AppAppearanceMode>
{
    static constexpr TitleKeyRow<AppAppearanceMode> rows[] = {
        {AppAppearanceMode::system, "settings.appearance.mode.system"},
        {AppAppearanceMode::light, "settings.appearance.mode.light"},
        {AppAppearanceMode::dark, "settings.appearance.mode.dark"},
    };
};

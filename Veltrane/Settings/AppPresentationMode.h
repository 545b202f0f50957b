#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

// Where the application shows itself: its window and its status (tray) icon, the window
// only, or the status icon only. The names keep the stored form of the settings, which
// speaks of the Dock and the menu bar. Stored by raw value, the case name.
enum class AppPresentationMode { dockAndMenuBar, dockOnly, menuBarOnly };

template<>
struct RawValueTable<AppPresentationMode>
{
    static constexpr const char* name = "AppPresentationMode";
    static constexpr RawValueRow<AppPresentationMode> rows[] = {
        {AppPresentationMode::dockAndMenuBar, "dockAndMenuBar"},
        {AppPresentationMode::dockOnly, "dockOnly"},
        {AppPresentationMode::menuBarOnly, "menuBarOnly"},
    };
};

template<>
struct TitleKeyTable<AppPresentationMode>
{
    static constexpr TitleKeyRow<AppPresentationMode> rows[] = {
        {AppPresentationMode::dockAndMenuBar, "settings.presentation.both"},
        {AppPresentationMode::dockOnly, "settings.presentation.dock_only"},
        {AppPresentationMode::menuBarOnly, "settings.presentation.menu_bar_only"},
    };
};

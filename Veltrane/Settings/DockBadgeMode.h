#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

// What number the application's badge counts. Stored by raw value, the case name; a
// picker lists the cases in this order.
enum class DockBadgeMode { active, activeAndErrors, errors, updates, off };

template<>
struct RawValueTable<DockBadgeMode>
{
    static constexpr const char* name = "DockBadgeMode";
    static constexpr RawValueRow<DockBadgeMode> rows[] = {
        {DockBadgeMode::active, "active"}, {DockBadgeMode::activeAndErrors, "activeAndErrors"},
        {DockBadgeMode::errors, "errors"}, {DockBadgeMode::updates, "updates"},
        {DockBadgeMode::off, "off"},
    };
};

template<>
struct TitleKeyTable<DockBadgeMode>
{
    static constexpr TitleKeyRow<DockBadgeMode> rows[] = {
        {DockBadgeMode::active, "settings.dock_badge.active"},
        {DockBadgeMode::activeAndErrors, "settings.dock_badge.active_errors"},
        {DockBadgeMode::errors, "settings.dock_badge.errors"},
        {DockBadgeMode::updates, "settings.dock_badge.updates"},
        {DockBadgeMode::off, "settings.dock_badge.off"},
    };
};

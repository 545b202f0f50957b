#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

// What a newly connected device triggers: a banner, opening the devices workspace, or
// nothing. Stored by raw value, the case name.
enum class DeviceArrivalAlert { banner, openWorkspace, none };

template<>
struct RawValueTable<DeviceArrivalAlert>
{
    static constexpr const char* name = "DeviceArrivalAlert";
    static constexpr RawValueRow<DeviceArrivalAlert> rows[] = {
        {DeviceArrivalAlert::banner, "banner"},
        {DeviceArrivalAlert::openWorkspace, "openWorkspace"},
        {DeviceArrivalAlert::none, "none"},
    };
};

template<>
struct TitleKeyTable<DeviceArrivalAlert>
{
    static constexpr TitleKeyRow<DeviceArrivalAlert> rows[] = {
        {DeviceArrivalAlert::banner, "settings.devices.arrival.banner"},
        {DeviceArrivalAlert::openWorkspace, "settings.devices.arrival.open"},
        {DeviceArrivalAlert::none, "settings.devices.arrival.none"},
    };
};

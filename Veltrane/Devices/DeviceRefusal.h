#pragma once

#include "Support/Json/RawValue.h"

#include <QString>

// Why an action on a connected device (pair, back up, revive, restore) cannot run now. The
// hub answers it for every action before starting one, and the device views show it as a
// note under the disabled action. Identity is the raw value.
enum class DeviceRefusal {
    configuratorMissing, // no trusted Apple Configurator tool is ready
    unknownModel,        // no ECID, or for a restore no product type
    disconnected,        // the session is a departed device
    busy,                // a restore or another device operation is running
    wrongMode,           // the device is not in a mode the action needs
    notPaired,           // the device is known not to be paired with this Mac
};

template<>
struct RawValueTable<DeviceRefusal>
{
    static constexpr const char* name = "DeviceRefusal";
    static constexpr RawValueRow<DeviceRefusal> rows[] = {
        {DeviceRefusal::configuratorMissing, "configuratorMissing"},
        {DeviceRefusal::unknownModel, "unknownModel"},
        {DeviceRefusal::disconnected, "disconnected"},
        {DeviceRefusal::busy, "busy"},
        {DeviceRefusal::wrongMode, "wrongMode"},
        {DeviceRefusal::notPaired, "notPaired"},
    };
};

namespace DeviceRefusals {

// The note's key: "devices.refusal.configurator", ".unknown_model", ".disconnected",
// ".busy", ".wrong_mode", ".not_paired"; and its text in the language in use.
QString noteKey(DeviceRefusal refusal);
QString note(DeviceRefusal refusal);

} // namespace DeviceRefusals

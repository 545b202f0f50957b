/*
 * Maps each refusal to a fixed text key and looks that key up for display.
 */
#include "Devices/DeviceRefusal.h"

#include "Support/L10n/L10n.h"

#include <stdexcept>

namespace DeviceRefusals {

QString noteKey(DeviceRefusal refusal)
{
    switch (refusal) {
    case DeviceRefusal::configuratorMissing: return QStringLiteral("devices.refusal.configurator");
    case DeviceRefusal::unknownModel: return QStringLiteral("devices.refusal.unknown_model");
    case DeviceRefusal::disconnected: return QStringLiteral("devices.refusal.disconnected");
    case DeviceRefusal::busy: return QStringLiteral("devices.refusal.busy");
    case DeviceRefusal::wrongMode: return QStringLiteral("devices.refusal.wrong_mode");
    case DeviceRefusal::notPaired: return QStringLiteral("devices.refusal.not_paired");
    }
    // Reached only by a value outside the enumeration, for example from a cast. The switch has no
    // default, so a compiler can warn when a new refusal lacks a key.
    throw std::logic_error("DeviceRefusal out of range");
}

QString note(DeviceRefusal refusal)
{
    return L10n::tr(noteKey(refusal));
}

} // namespace DeviceRefusals

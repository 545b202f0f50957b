#pragma once

#include "Support/Json/RawValue.h"

#include <QString>
#include <QStringView>

#include <optional>

// The state a connected device is in. Identity is the raw value ("normal", "recovery",
// "dfu", "restoring", "unknown"); the device views key their texts and colours on it.
enum class ConnectedDeviceMode { normal, recovery, dfu, restoring, unknown };

template<>
struct RawValueTable<ConnectedDeviceMode>
{
    static constexpr const char* name = "ConnectedDeviceMode";
    static constexpr RawValueRow<ConnectedDeviceMode> rows[] = {
        {ConnectedDeviceMode::normal, "normal"},   {ConnectedDeviceMode::recovery, "recovery"},
        {ConnectedDeviceMode::dfu, "dfu"},         {ConnectedDeviceMode::restoring, "restoring"},
        {ConnectedDeviceMode::unknown, "unknown"},
    };
};

namespace ConnectedDeviceModes {

// "devices.mode.<raw value>" and "devices.mode.<raw value>.detail", and their texts in the
// language in use.
QString titleKey(ConnectedDeviceMode mode);
QString detailKey(ConnectedDeviceMode mode);
QString title(ConnectedDeviceMode mode);
QString detail(ConnectedDeviceMode mode);

// True for `recovery` and `dfu`.
bool isRecoveryOrDFU(ConnectedDeviceMode mode);

// The mode cfgutil's "bootedState" names, by lower-cased containment, first match wins:
// "dfu", "recovery", "restore" (restoring), "boot" or "normal" (normal); nothing else.
std::optional<ConnectedDeviceMode> fromBootedState(QStringView bootedState);

// The mode a USB product ID shows: 0x1222 and 0x1227 DFU, 0x1280 to 0x1283 recovery,
// 0x1290 to 0x12AF normal; any other by the lower-cased product name ("dfu", then
// "recovery"), else normal.
ConnectedDeviceMode fromUsbProduct(int productID, QStringView productName);

} // namespace ConnectedDeviceModes

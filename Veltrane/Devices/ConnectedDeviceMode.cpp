/*
 * Works out a device's mode from either cfgutil's state text or its USB product, and builds the
 * text keys for it. The state reader may give no answer, which lets its caller keep the mode it
 * had; the USB reader always settles on one.
 */
#include "Devices/ConnectedDeviceMode.h"

#include "Support/L10n/L10n.h"

namespace ConnectedDeviceModes {

QString titleKey(ConnectedDeviceMode mode)
{
    return QStringLiteral("devices.mode.") + RawValues::text(mode);
}

QString detailKey(ConnectedDeviceMode mode)
{
    return titleKey(mode) + QStringLiteral(".detail");
}

QString title(ConnectedDeviceMode mode)
{
    return L10n::tr(titleKey(mode));
}

QString detail(ConnectedDeviceMode mode)
{
    return L10n::tr(detailKey(mode));
}

bool isRecoveryOrDFU(ConnectedDeviceMode mode)
{
    return mode == ConnectedDeviceMode::recovery || mode == ConnectedDeviceMode::dfu;
}

std::optional<ConnectedDeviceMode> fromBootedState(QStringView bootedState)
{
    const QString state = bootedState.toString().toLower();
    // The more specific words are tested before "boot", so "Recovery boot" gives recovery, while
    // plain "Booted" gives normal.
    if (state.contains(u"dfu"))
        return ConnectedDeviceMode::dfu;
    if (state.contains(u"recovery"))
        return ConnectedDeviceMode::recovery;
    if (state.contains(u"restore"))
        return ConnectedDeviceMode::restoring;
    if (state.contains(u"boot") || state.contains(u"normal"))
        return ConnectedDeviceMode::normal;
    return std::nullopt;
}

ConnectedDeviceMode fromUsbProduct(int productID, QStringView productName)
{
    if (productID == 0x1222 || productID == 0x1227)
        return ConnectedDeviceMode::dfu;
    if (productID >= 0x1280 && productID <= 0x1283)
        return ConnectedDeviceMode::recovery;
    if (productID >= 0x1290 && productID <= 0x12AF)
        return ConnectedDeviceMode::normal;
    // Reached by IDs outside the ranges above, such as 0x1284 or 0x12B0; an empty or unfamiliar
    // name then ends as normal.
    const QString name = productName.toString().toLower();
    if (name.contains(u"dfu"))
        return ConnectedDeviceMode::dfu;
    if (name.contains(u"recovery"))
        return ConnectedDeviceMode::recovery;
    return ConnectedDeviceMode::normal;
}

} // namespace ConnectedDeviceModes

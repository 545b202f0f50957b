#include "Devices/ConnectedDevice.h"

std::optional<ConnectedDevice> ConnectedDevice::fromRecord(const CfgutilDeviceRecord& record)
{
    // The restore addresses the device by its ECID: a record without a usable one is no
    // device that can be chosen.
    if (record.ecid.trimmed().isEmpty())
        return std::nullopt;
    std::optional<QString> identifier = record.string(QStringLiteral("deviceType"));
    if (!identifier)
        identifier = record.string(QStringLiteral("identifier"));
    if (!identifier)
        return std::nullopt;

    ConnectedDevice device;
    device.ecid = record.ecid;
    device.identifier = *identifier;
    device.name = record.string(QStringLiteral("name")).value_or(*identifier);
    std::optional<QString> serial = record.string(QStringLiteral("serialNumber"));
    if (!serial)
        serial = record.string(QStringLiteral("UDID"));
    device.serialNumber = serial.value_or(QString());
    return device;
}

QString ConnectedDevice::mismatchEntry() const
{
    return identifier + QStringLiteral(" (") + ecid + QLatin1Char(')');
}

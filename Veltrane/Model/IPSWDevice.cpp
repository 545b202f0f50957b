/*
 * Converts a device to and from its JSON object, leaving each build to IPSWFirmware's own
 * conversion.
 */
#include "Model/IPSWDevice.h"

#include "Support/Json/JsonReader.h"

#include <QJsonArray>

QJsonObject IPSWDevice::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("name"), name);
    object.insert(QLatin1String("identifier"), identifier);
    // Tests presence, not length: an empty list is still written, so it is not mistaken for a
    // missing one.
    if (firmwares) {
        QJsonArray list;
        for (const IPSWFirmware& firmware : *firmwares)
            list.append(firmware.toJson());
        object.insert(QLatin1String("firmwares"), list);
    }
    return object;
}

IPSWDevice IPSWDevice::fromJson(const Json::JsonReader& reader)
{
    IPSWDevice device;
    device.name = reader.string("name");
    device.identifier = reader.string("identifier");
    device.firmwares = reader.optionalArray("firmwares", &IPSWFirmware::fromJson);
    return device;
}

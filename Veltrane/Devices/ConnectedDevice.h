#pragma once

#include "Devices/CfgutilDeviceRecord.h"

#include <QList>
#include <QString>

#include <optional>

// One device of the installer's cfgutil listing.
struct ConnectedDevice
{
    QString ecid;         // as the listing spells it: the text handed back to cfgutil
    QString name;         // never empty
    QString identifier;   // model identifier, never empty
    QString serialNumber; // the serial number, else the UDID, else empty

    // The device a listing record describes, or nothing when its ECID is blank or it names
    // no model identifier ("deviceType", else "identifier"). The name falls back to the identifier; every
    // property is trimmed and counts as missing when blank.
    static std::optional<ConnectedDevice> fromRecord(const CfgutilDeviceRecord& record);

    // "iPhone15,2 (0x1A2B)": how a device is named in a mismatch message.
    QString mismatchEntry() const;

    friend bool operator==(const ConnectedDevice&, const ConnectedDevice&) = default;
};

#pragma once

#include <QString>

// A library file whose catalogue build is no longer signed: what the view model's
// unsigned check finds and the library workspace lists. Equal when all seven fields are.
struct UnsignedLocalFirmware
{
    QString id;               // the library record's id
    QString fileName;         // the library record's file name
    QString deviceName;       // the device the file belongs to
    QString deviceIdentifier; // its product identifier
    QString version;          // the catalogue build's version
    QString buildID;          // the catalogue build's build number
    QString osLabel;          // DeviceClassification::platformName of the identifier

    friend bool operator==(const UnsignedLocalFirmware&, const UnsignedLocalFirmware&) = default;
};

#pragma once

#include <QString>

// A file of the local library whose catalogue build is no longer signed.
struct UnsignedLocalFirmware
{
    QString id; // the file's full path
    QString fileName;
    QString deviceName;
    QString deviceIdentifier;
    QString version;
    QString buildID;
    QString osLabel;

    friend bool operator==(const UnsignedLocalFirmware&, const UnsignedLocalFirmware&) = default;
};

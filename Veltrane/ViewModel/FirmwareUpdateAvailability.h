#pragma once

#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"

#include <QString>

// A library device for which a newer signed build exists than the library holds.
struct FirmwareUpdateAvailability
{
    IPSWDevice device;
    QString localVersion; // "?" when the library's version cannot be read
    QString latestVersion;
    IPSWFirmware firmware; // the newer signed build

    friend bool operator==(const FirmwareUpdateAvailability&, const FirmwareUpdateAvailability&) = default;
};

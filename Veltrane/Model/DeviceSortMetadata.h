#pragma once

#include "Support/Json/Date.h"

#include <QString>

#include <optional>

// What the catalogue sort compares of a device, derived from the firmware cache's digest.
struct DeviceSortMetadata
{
    std::optional<QString> latestFirmwareVersion;  // version of the newest build
    std::optional<Date> latestFirmwareReleaseDate; // release date of the newest build
    std::optional<Date> modelReleaseDate;          // release date of the oldest build

    friend bool operator==(const DeviceSortMetadata&, const DeviceSortMetadata&) = default;
};

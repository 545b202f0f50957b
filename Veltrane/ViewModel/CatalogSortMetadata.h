#pragma once

#include "Model/DeviceSortMetadata.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Model/LocalFirmwareRecord.h"
#include "Support/Json/Date.h"

#include <QList>

#include <optional>

// Where the catalogue sort finds a device's newest version and dates, and the orders of
// builds and library records it relies on. Pure; any thread.
namespace CatalogSortMetadata {

// `metadata` with every absent field taken from `fallback` (unchanged without one).
DeviceSortMetadata filled(DeviceSortMetadata metadata, const std::optional<DeviceSortMetadata>& fallback);

// From the device's own build list (an absent list counts as empty): the newest build's
// version and release date, and the earliest release date of all builds.
DeviceSortMetadata firmwareListSortMetadata(const IPSWDevice& device);

// The metadata the sort uses: the first present of the catalogue cache's, the published
// one (`published`) and the device list's, then filled field by field from the
// published one and then from the device list's.
DeviceSortMetadata resolvedSortMetadata(const IPSWDevice& device, const FirmwareCatalog& catalog,
                                        const std::optional<DeviceSortMetadata>& published);

// The smallest date; none for an empty list.
std::optional<Date> earliestDate(const QList<Date>& dates);

// Whether `a` is newer than `b`: the greater version (digit runs by value); equal versions
// by the later release date when both parse and differ; otherwise the greater build id.
bool isNewerFirmware(const IPSWFirmware& a, const IPSWFirmware& b);

// Whether `a` is listed before `b` in the library: the later modification date first when
// both have one and they differ; otherwise by file name, localised and case-insensitive.
bool localRecordPrecedes(const LocalFirmwareRecord& a, const LocalFirmwareRecord& b);

} // namespace CatalogSortMetadata

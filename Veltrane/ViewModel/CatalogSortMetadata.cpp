/*
 * Resolves the version and dates that the sort uses for a device and defines when one build or
 * library record goes before another. resolvedSortMetadata merges its sources with filled, where
 * the earlier source wins field by field, and turns to firmwareListSortMetadata last. That scan
 * picks the newest build through isNewerFirmware, and both read release dates through the shared
 * date cache.
 */
#include "ViewModel/CatalogSortMetadata.h"

#include "Model/FirmwareDateCache.h"
#include "Model/NumericStringOrder.h"
#include "ViewModel/CatalogDeviceOrder.h"

namespace CatalogSortMetadata {

namespace {

std::optional<Date> parsedReleaseDate(const IPSWFirmware& firmware)
{
    if (!firmware.releasedate || firmware.releasedate->isEmpty())
        return std::nullopt;
    return FirmwareDateCache::shared().date(*firmware.releasedate);
}

} // namespace

DeviceSortMetadata filled(DeviceSortMetadata metadata, const std::optional<DeviceSortMetadata>& fallback)
{
    if (!fallback)
        return metadata;
    if (!metadata.latestFirmwareVersion)
        metadata.latestFirmwareVersion = fallback->latestFirmwareVersion;
    if (!metadata.latestFirmwareReleaseDate)
        metadata.latestFirmwareReleaseDate = fallback->latestFirmwareReleaseDate;
    if (!metadata.modelReleaseDate)
        metadata.modelReleaseDate = fallback->modelReleaseDate;
    return metadata;
}

DeviceSortMetadata firmwareListSortMetadata(const IPSWDevice& device)
{
    DeviceSortMetadata metadata;
    if (!device.firmwares || device.firmwares->isEmpty())
        return metadata;
    const QList<IPSWFirmware>& firmwares = *device.firmwares;
    // Starts at the first build and moves only to a strictly newer one, so of equal builds the
    // earliest in the list stays. The pointer aims into the device's own list, which nothing here
    // changes.
    const IPSWFirmware* newest = &firmwares.first();
    QList<Date> dates;
    dates.reserve(firmwares.size());
    for (const IPSWFirmware& firmware : firmwares) {
        if (&firmware != newest && isNewerFirmware(firmware, *newest))
            newest = &firmware;
        if (const std::optional<Date> date = parsedReleaseDate(firmware))
            dates.append(*date);
    }
    metadata.latestFirmwareVersion = newest->version;
    // May be absent although modelReleaseDate is set: the newest build can lack a date that others
    // have.
    metadata.latestFirmwareReleaseDate = parsedReleaseDate(*newest);
    metadata.modelReleaseDate = earliestDate(dates);
    return metadata;
}

DeviceSortMetadata resolvedSortMetadata(const IPSWDevice& device, const FirmwareCatalog& catalog,
                                        const std::optional<DeviceSortMetadata>& published)
{
    const std::optional<DeviceSortMetadata> cached = catalog.sortMetadata(device.identifier);
    // If the cache has only a version, the published dates fill in; a field still missing after
    // that sends the code to the build list.
    std::optional<DeviceSortMetadata> resolved = cached ? filled(*cached, published) : published;
    if (!resolved)
        return firmwareListSortMetadata(device);
    // The device's own list only where a field is still missing: it is the costly source.
    if (!resolved->latestFirmwareVersion || !resolved->latestFirmwareReleaseDate || !resolved->modelReleaseDate)
        return filled(*resolved, firmwareListSortMetadata(device));
    return *resolved;
}

std::optional<Date> earliestDate(const QList<Date>& dates)
{
    std::optional<Date> earliest;
    for (const Date& date : dates)
        if (!earliest || date < *earliest)
            earliest = date;
    return earliest;
}

bool isNewerFirmware(const IPSWFirmware& a, const IPSWFirmware& b)
{
    if (const int byVersion = NumericStringOrder::compare(a.version, b.version); byVersion != 0)
        return byVersion > 0;
    const std::optional<Date> dateA = parsedReleaseDate(a);
    const std::optional<Date> dateB = parsedReleaseDate(b);
    // Needs two dates that differ; otherwise the build id decides, with digit runs by value, so
    // 21F90 beats 21F79.
    if (dateA && dateB && *dateA != *dateB)
        return *dateA > *dateB;
    return NumericStringOrder::compare(a.buildid, b.buildid) > 0;
}

bool localRecordPrecedes(const LocalFirmwareRecord& a, const LocalFirmwareRecord& b)
{
    if (a.modifiedAt && b.modifiedAt && *a.modifiedAt != *b.modifiedAt)
        return *a.modifiedAt > *b.modifiedAt;
    // Strictly less, so of two records with equal names neither precedes the other, as a sort
    // comparator requires.
    return CatalogDeviceOrder::caseInsensitiveCollator().compare(a.fileName, b.fileName) < 0;
}

} // namespace CatalogSortMetadata

#pragma once

#include "Model/DeviceSortMetadata.h"
#include "Model/IPSWDevice.h"
#include "Model/SidebarSortOption.h"

#include <QCollator>
#include <QString>

#include <functional>

// The catalogue order of two devices under a sort option and a direction. The primary
// comparison follows the direction; a device that has the compared value goes before one
// that lacks it in both directions; ties are broken ascending, whatever the direction:
//   name                 names, localised case-insensitive; then identifiers, localised standard
//   deviceType           family keys ("Other" without one), localised case-insensitive; then names
//   firmwareVersion      latest versions, digit runs by value; then names
//   firmwareReleaseDate  latest release dates; then names
//   modelReleaseDate     model release dates; then names
// ("localised standard" is the file-browser order: case-insensitive, digit runs by value).
// A strict weak order: two devices equal on every step compare false both ways.
// Main thread or any thread: each thread keeps its own collators.
namespace CatalogDeviceOrder {

using MetadataLookup = std::function<DeviceSortMetadata(const IPSWDevice&)>;

// Whether `a` goes before `b`, given the metadata of both.
bool compareDeviceValues(const IPSWDevice& a, const IPSWDevice& b, SidebarSortOption option, bool ascending,
                         const DeviceSortMetadata& metadataA, const DeviceSortMetadata& metadataB);
// The same, looking the metadata up per device.
bool compareDevices(const IPSWDevice& a, const IPSWDevice& b, SidebarSortOption option, bool ascending,
                    const MetadataLookup& metadata);

// The family key the type sort compares: productTypeFamily's key, "Other" without one.
QString familySortKey(const QString& identifier);

// This thread's collators for the current locale (English in the bare C locale), rebuilt
// when the default locale changed: case-insensitive, and the localised standard order.
const QCollator& caseInsensitiveCollator();
const QCollator& standardCollator();

} // namespace CatalogDeviceOrder

#pragma once

#include "Model/DeviceDownloadTask.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Support/Json/Date.h"
#include "ViewModel/CatalogDeviceTable.h"
#include "ViewModel/CatalogFacetCounts.h"
#include "ViewModel/CatalogFilterFacts.h"
#include "ViewModel/CatalogFilters.h"
#include "ViewModel/DeviceTypeFilter.h"
#include "ViewModel/ProductTypeIndex.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One pass of the catalogue filter, without the sort: visibility, search, family chip and
// facets over the device table, with the family chips and the facet counts. Pure; the view
// model brings its table up to date, feeds it its state and publishes what changed.
namespace CatalogRefilter {

struct Input
{
    const CatalogDeviceTable& table;
    // Visibility rules without a family (the chips never depend on the selected family).
    const ProductTypeIndex::VisibilityRules& rules;
    const QString& searchText;
    const std::optional<QString>& typeFilter;
    const CatalogFilters& filters;
    Date now;
};

struct Result
{
    std::vector<int> positions; // of the devices kept, in device-list order, not sorted yet
    QList<DeviceTypeFilter> chips;
    int allFamiliesCount = 0; // devices of every family passing search and facets
    int familyTotal = 0;      // visible devices of the selected family, or of all
    CatalogFacetCounts facetCounts;
};

Result run(const Input& input);

// The facts the facets test for one device; `digest` is the catalogue's for it, if any.
CatalogFilterFacts filterFacts(const IPSWDevice& device, const FirmwareCatalog::Digest* digest,
                               const QStringList& localVersions, const DownloadState& downloadState);
// The same with the identifier's OS label known.
CatalogFilterFacts filterFacts(const IPSWDevice& device, const QString& osLabel, const FirmwareCatalog::Digest* digest,
                               const QStringList& localVersions, const DownloadState& downloadState);
// The two relations of the facts: the library's (missing without local versions) and the
// download's.
CatalogFilterFacts::LibraryRelation libraryRelation(const FirmwareCatalog::Digest* digest,
                                                    const QStringList& localVersions);
CatalogFilterFacts::TransferRelation transferRelation(const DownloadState& state);

// The build the search and the facts look at: the newest signed, else the newest.
std::optional<IPSWFirmware> referenceBuild(const FirmwareCatalog::Digest* digest);

} // namespace CatalogRefilter

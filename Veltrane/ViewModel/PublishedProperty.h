/*
 * Keeps one table of rows as a macro and generates code from it: the table takes the name of
 * another macro and applies that macro to each row. Here it yields the PublishedProperty
 * enumerators, and publishedPropertyName() and allPublishedProperties() expand the same rows in
 * the source file, so enumerator, name string and list position cannot drift apart. Row order
 * therefore decides both an enumerator's number and its place in the list. The includes and
 * aliases supply the types the rows name; they matter to an expansion that uses the type or
 * initial value column, which the enumeration does not.
 */
#pragma once

#include "Catalogue/AppleDBBuild.h"
#include "Devices/CompanionFirmwareRequest.h"
#include "Devices/InstallProgress.h"
#include "Devices/PendingInstallRequest.h"
#include "Model/ActivityLogEntry.h"
#include "Model/ActivityLogKind.h"
#include "Model/CatalogLoadProgress.h"
#include "Model/CatalogStallReportState.h"
#include "Model/DeviceDownloadTask.h"
#include "Model/DeviceSortMetadata.h"
#include "Model/DownloadTaskMap.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Model/LocalFirmwareRecord.h"
#include "Model/PlanResolution.h"
#include "Model/PlanStatus.h"
#include "Model/SidebarSortOption.h"
#include "PlanEngine/PlanTables.h"
#include "ViewModel/CatalogFacetCounts.h"
#include "ViewModel/CatalogFilters.h"
#include "ViewModel/DeviceTypeFilter.h"
#include "ViewModel/FirmwareUpdateAvailability.h"
#include "ViewModel/UnsignedLocalFirmware.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>

// The published values of the application model, one row each:
//     X(Type, name, Name, value after construction)
// in declaration order. The model declares from each row its storage, the reader `name()`,
// the setter `setName()`, the stream `namePublisher()` and an enumerator of
// PublishedProperty, so a new value is one row here (and, when an assignment must set
// something off, one handler in the model's constructor). Types with a comma in them go
// through the aliases below.

using ActivityCountMap = QMap<ActivityLogKind, int>;
using DeviceSortMetadataMap = QMap<QString, DeviceSortMetadata>;
using BetaFirmwareMap = QMap<QString, QList<IPSWFirmware>>;
using AppleDBBuildMap = QMap<QString, AppleDBBuild>;
// A reading of the continuous clock (Async::Clock::now()).
using ClockInstant = std::chrono::nanoseconds;

// The preprocessor splits a row at each comma outside parentheses, and neither angle brackets nor
// braces protect one: QMap<QString, int> would count as two arguments and make five where four are
// expected. An initial value such as {1, 2} would break a row in the same way, while {} is one
// argument. Both spellings of a name are given because the preprocessor cannot change the case of
// a letter. Headings inside the table must be block comments, since the continued lines are joined
// first and a line comment would swallow the rows after it. Each row but the last needs its
// trailing backslash.
#define VELTRANE_PUBLISHED_PROPERTIES(X)                                                                               \
    /* State and catalogue */                                                                                          \
    X(QList<UnsignedLocalFirmware>, unsignedLocalFirmware, UnsignedLocalFirmware, {})                                  \
    X(QList<IPSWDevice>, devices, Devices, {})                                                                         \
    X(QSet<QString>, selectedDeviceIDs, SelectedDeviceIDs, {})                                                         \
    X(QSet<QString>, selectedManagedDownloadIDs, SelectedManagedDownloadIDs, {})                                       \
    X(bool, isCheckingFirmwareUpdates, IsCheckingFirmwareUpdates, false)                                               \
    X(bool, isUpdateBannerDismissed, IsUpdateBannerDismissed, false)                                                   \
    X(DownloadTaskMap, downloadTasks, DownloadTasks, {})                                                               \
    X(QList<LocalFirmwareRecord>, downloadedFirmware, DownloadedFirmware, {})                                          \
    X(qint64, libraryTotalBytes, LibraryTotalBytes, 0)                                                                 \
    X(bool, isLoadingDevices, IsLoadingDevices, false)                                                                 \
    X(std::optional<CatalogLoadProgress>, catalogLoadProgress, CatalogLoadProgress, std::nullopt)                      \
    X(std::optional<ClockInstant>, catalogLoadStartedAt, CatalogLoadStartedAt, std::nullopt)                           \
    X(CatalogStallReportState, catalogStallReport, CatalogStallReport, CatalogStallReportState::idle)                  \
    X(std::optional<QString>, catalogLoadWarning, CatalogLoadWarning, std::nullopt)                                    \
    X(std::optional<QString>, deviceLoadError, DeviceLoadError, std::nullopt)                                          \
    X(QString, searchText, SearchText, {})                                                                             \
    X(SidebarSortOption, sortOption, SortOption, SidebarSortOption::name)                                              \
    X(bool, sortAscending, SortAscending, true)                                                                        \
    X(DeviceSortMetadataMap, deviceSortMetadata, DeviceSortMetadata, {})                                               \
    X(FirmwareCatalog, firmwareCatalog, FirmwareCatalog, {})                                                           \
    X(BetaFirmwareMap, betaFirmwares, BetaFirmwares, {})                                                               \
    X(AppleDBBuildMap, appleDBBuilds, AppleDBBuilds, {})                                                               \
    X(QList<ActivityLogEntry>, activityLog, ActivityLog, {})                                                           \
    X(ActivityCountMap, activityCounts, ActivityCounts, {})                                                            \
    X(std::optional<QString>, activeDeviceTypeFilter, ActiveDeviceTypeFilter, std::nullopt)                            \
    X(QList<IPSWDevice>, filteredDevices, FilteredDevices, {})                                                         \
    X(QList<DeviceTypeFilter>, availableDeviceTypeFilters, AvailableDeviceTypeFilters, {})                             \
    X(int, allFamiliesCount, AllFamiliesCount, 0)                                                                      \
    X(QString, deviceCountLabel, DeviceCountLabel, {})                                                                 \
    X(CatalogFilters, catalogFilters, CatalogFilters, {})                                                              \
    X(CatalogFacetCounts, catalogFacetCounts, CatalogFacetCounts, {})                                                  \
    X(QList<FirmwareUpdateAvailability>, firmwareUpdatesAvailable, FirmwareUpdatesAvailable, {})                       \
    /* Installs */                                                                                                     \
    X(std::optional<PendingInstallRequest>, pendingInstall, PendingInstall, std::nullopt)                              \
    X(bool, isInstalling, IsInstalling, false)                                                                         \
    X(std::optional<InstallProgress>, installProgress, InstallProgress, std::nullopt)                                  \
    X(std::optional<QString>, installingDeviceName, InstallingDeviceName, std::nullopt)                                \
    X(std::optional<QString>, installingECID, InstallingECID, std::nullopt)                                            \
    /* The companion application's latest firmware request; never saved */                                             \
    X(std::optional<CompanionFirmwareRequest>, companionRequest, CompanionRequest, std::nullopt)                       \
    /* Plans */                                                                                                        \
    X(PlanResolutionMap, planResolutions, PlanResolutions, {})                                                         \
    X(PlanStatusMap, planStatuses, PlanStatuses, {})                                                                   \
    X(PlanPreviewMap, templatePreviews, TemplatePreviews, {})                                                          \
    /* Catalogue load and library scan */                                                                              \
    X(bool, hasCompletedCatalogLoad, HasCompletedCatalogLoad, false)                                                   \
    X(bool, isScanningLibrary, IsScanningLibrary, false)                                                               \
    X(bool, libraryAccessDenied, LibraryAccessDenied, false)

// Names a published value of the model, e.g. in IPSWViewModel::publishedValueChanged.
enum class PublishedProperty {
// Takes all four columns because each row passes four, but uses only the second: the row for
// libraryTotalBytes becomes that word and a comma. The comma after the last row is allowed in an
// enumerator list, so that row needs no special case. The word name in SidebarSortOption::name, an
// initial value, is not mistaken for this macro's parameter, as parameters are replaced in the
// macro's body and not inside the arguments. The helper is undefined right after the enumeration
// to keep it out of including files, while the table stays defined for further expansions.
#define VELTRANE_PUBLISHED_ENUMERATOR(Type, name, Name, initial) name,
    // Numbers count up from 0 in row order: unsignedLocalFirmware is 0, devices is 1,
    // selectedDeviceIDs is 2. As allPublishedProperties() expands the same rows, the enumerator
    // with number 1 is also its element 1. Inserting, moving or removing a row renumbers the ones
    // after it, so a number holds only for one state of the table and is unfit for saved data; the
    // name survives such a change. The enumeration is scoped, so short names like devices need the
    // PublishedProperty prefix and do not collide with other uses of the word. Two rows with the
    // same name fail to compile here.
    VELTRANE_PUBLISHED_PROPERTIES(VELTRANE_PUBLISHED_ENUMERATOR)
#undef VELTRANE_PUBLISHED_ENUMERATOR
};

// The property's name as the model spells it ("downloadTasks").
const char* publishedPropertyName(PublishedProperty property);
// Every published property, in declaration order.
QList<PublishedProperty> allPublishedProperties();

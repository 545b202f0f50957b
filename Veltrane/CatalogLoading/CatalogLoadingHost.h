#pragma once

#include "Catalogue/AppleDBBuild.h"
#include "Model/ActivityLogKind.h"
#include "Model/CatalogLoadProgress.h"
#include "Model/CatalogStallReportState.h"
#include "Model/DeviceSortMetadata.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Model/PlanTrigger.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// What the catalogue loading reads and calls of its owner (the application model): the
// published values a load, its monitor and the detail requests read and assign, and the
// follow-ups a load hands back to the model (the library rescan, the update check, the
// refilter, the replay of restored downloads, the plan refresh). Every assignment goes
// through the model's own change handling, as if the model had made it. Main thread.
class CatalogLoadingHost
{
public:
    // The beta builds by device identifier.
    using BetaFirmwareMap = QMap<QString, QList<IPSWFirmware>>;
    // The AppleDB build records by "<folder>;<build>".
    using AppleDBBuildMap = QMap<QString, AppleDBBuild>;
    using DeviceSortMetadataMap = QMap<QString, DeviceSortMetadata>;
    // A reading of the continuous clock.
    using ClockInstant = std::chrono::nanoseconds;

    virtual ~CatalogLoadingHost() = default;

    // --- Published values ---------------------------------------------------------------
    virtual const QList<IPSWDevice>& devices() const = 0;
    virtual void setDevices(QList<IPSWDevice> devices) = 0;
    virtual const FirmwareCatalog& firmwareCatalog() const = 0;
    virtual void setFirmwareCatalog(FirmwareCatalog catalog) = 0;
    virtual void modifyFirmwareCatalog(const std::function<void(FirmwareCatalog&)>& change) = 0;
    virtual void setDeviceSortMetadata(DeviceSortMetadataMap metadata) = 0;
    virtual const BetaFirmwareMap& betaFirmwares() const = 0;
    virtual void setBetaFirmwares(BetaFirmwareMap betas) = 0;
    virtual void modifyBetaFirmwares(const std::function<void(BetaFirmwareMap&)>& change) = 0;
    virtual const AppleDBBuildMap& appleDBBuilds() const = 0;
    virtual void setAppleDBBuilds(AppleDBBuildMap builds) = 0;

    virtual bool isLoadingDevices() const = 0;
    virtual void setIsLoadingDevices(bool loading) = 0;
    virtual bool hasCompletedCatalogLoad() const = 0;
    virtual void setHasCompletedCatalogLoad(bool completed) = 0;
    virtual const std::optional<QString>& deviceLoadError() const = 0;
    virtual void setDeviceLoadError(std::optional<QString> error) = 0;
    virtual const std::optional<QString>& catalogLoadWarning() const = 0;
    virtual void setCatalogLoadWarning(std::optional<QString> warning) = 0;
    virtual const std::optional<CatalogLoadProgress>& catalogLoadProgress() const = 0;
    virtual void setCatalogLoadProgress(std::optional<CatalogLoadProgress> progress) = 0;
    // One assignment of the changed copy (the progress observer sees each call).
    virtual void modifyCatalogLoadProgress(const std::function<void(std::optional<CatalogLoadProgress>&)>& change) = 0;
    virtual const std::optional<ClockInstant>& catalogLoadStartedAt() const = 0;
    virtual void setCatalogLoadStartedAt(std::optional<ClockInstant> instant) = 0;
    virtual CatalogStallReportState catalogStallReport() const = 0;
    virtual void setCatalogStallReport(CatalogStallReportState state) = 0;

    // Whether the beta builds are wanted (the setting, read at each use).
    virtual bool showsBetaFirmware() const = 0;

    // --- Operations -----------------------------------------------------------------------
    virtual void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                const QString& title, const QString& message) = 0;
    // The load's library rescan (`revalidating`: with digests), then its update check.
    virtual QCoro::Task<void> rescanLocalLibrary(bool revalidating) = 0;
    virtual QCoro::Task<void> checkFirmwareUpdates(bool verifyDigests) = 0;
    // The follow-ups of a load that ended with a fresh catalogue, in this order.
    virtual void refreshFilteredDevices() = 0;
    virtual void watchLibraryFolders() = 0;
    virtual void replayRestoredDownloads() = 0;
    virtual void scheduleCompletedDownloadRevalidation(std::chrono::milliseconds delay) = 0;
    // Nothing when the model runs no plans.
    virtual void refreshPlansAfterCatalogLoad(PlanTrigger trigger) = 0;
    // A device's history changed in the catalogue: the list is refiltered (coalesced) when
    // the change can show in it.
    virtual void deviceHistoryDidChange(const QString& identifier) = 0;
};

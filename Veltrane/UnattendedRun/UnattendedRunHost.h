#pragma once

#include "Library/LocalFirmwareCheck.h"
#include "Model/ActivityLogKind.h"
#include "Model/DeviceDownloadTask.h"
#include "Model/DownloadTaskMap.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class DownloadQueue;
struct FirmwareFolderEnvironment;
class IPSWAPIService;
class PostDownloadCoordinator;

// What the unattended run reads and calls of its owner (the application model): the
// devices, the download tasks and the saved queue it counts, the unattended flag, the
// catalogue load, the download queue it books its downloads with, the post-download work
// and the plans it waits for, the library check, the activity log and the settings it
// reads and stores its report in. Main thread.
class UnattendedRunHost
{
public:
    virtual ~UnattendedRunHost() = default;

    // --- Published values ---------------------------------------------------------------
    virtual AppSettings& settings() const = 0;
    virtual const QList<IPSWDevice>& devices() const = 0;
    virtual const QList<IPSWDevice>& filteredDevices() const = 0;
    virtual const DownloadTaskMap& downloadTasks() const = 0;
    virtual void modifyDownloadTasks(const std::function<void(DownloadTaskMap&)>& change) = 0;
    virtual bool isRunningUnattended() const = 0;
    virtual void setRunningUnattended(bool unattended) = 0;

    // --- Saved state and its saving -------------------------------------------------------
    virtual const QStringList& pendingDownloadQueue() const = 0;
    virtual const QStringList& restoredDownloadReplayOrder() const = 0;
    virtual const QMap<QString, QByteArray>& resumeDataStore() const = 0;
    // Whether the restored downloads were queued again already (once per process).
    virtual bool hasResumedPersistedDownloads() const = 0;
    // Saves now (or at the end of the running batch; nothing while writes are off).
    virtual void persistStateAtOnce() = 0;

    // --- Operations -----------------------------------------------------------------------
    virtual void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                const QString& title, const QString& message) = 0;
    // Whether `file` is a complete copy of `firmware` (the library upkeep's check).
    virtual QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware firmware, QUrl file, bool verifyDigest,
                                                               Async::CancellationToken token) = 0;
    // Starts a catalogue load, or joins the one running; returns when that load has ended.
    virtual QCoro::Task<void> loadCatalog() = 0;
    // The download queue the run's downloads are booked with; null when another download
    // family serves the model (the run then downloads nothing itself).
    virtual DownloadQueue* downloadQueue() const = 0;
    // The registry of the work that follows a verified download.
    virtual PostDownloadCoordinator& postDownloads() const = 0;
    // The devices whose downloads a plan queued; none without a plan engine.
    virtual std::optional<QStringList> planQueuedDeviceIdentifiers() const = 0;
    // Whether a plan's start is still under way (false without a plan engine).
    virtual bool hasPlanStartsInFlight() const = 0;
    // The plan engine's settling of the library and the plans; without a plan engine, the
    // library rescan with revalidation.
    virtual QCoro::Task<void> settleLibraryAndPlans(Async::CancellationToken token) = 0;

    // --- Fixed services -------------------------------------------------------------------
    virtual const FirmwareFolderEnvironment& firmwareFolders() const = 0;
    // The catalogue service of the release and device requests; none: they fail.
    virtual std::shared_ptr<IPSWAPIService> catalogService() const = 0;
};

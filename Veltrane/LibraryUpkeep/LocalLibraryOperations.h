#pragma once

#include "Library/LocalFirmwareCheck.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

// The library upkeep the application model hands off: the folder monitor, the delayed
// rescans, the reconciling of the download tasks with their files and the local firmware
// check with its cache of proven files. Main thread; only the two coroutines suspend.
// The live form is LocalLibraryMaintenance.
class LocalLibraryOperations
{
public:
    virtual ~LocalLibraryOperations() = default;

    // (Re)starts the monitor on every managed firmware folder, replacing the folders it had.
    virtual void watchLibraryFolders() = 0;
    // Rescans the library after `delay`; a later refresh or delayed revalidation replaces
    // a refresh in flight at any stage.
    virtual void refreshLocalLibrary(std::chrono::milliseconds delay) = 0;
    // Revalidates the download tasks (with digests) after `delay`, without a scan; it takes
    // the slot of a refresh in flight and is replaced the same way.
    virtual void scheduleLocalFirmwareRevalidation(std::chrono::milliseconds delay) = 0;
    // The rescan of a catalogue load: cancels the refresh in flight, reconciles the tasks
    // (`revalidating`: with digests), then scans now and applies the list. Returns once the
    // list is applied, or without applying it when a newer refresh took the scan's place.
    // The default reconciles and then asks for a refresh without a delay.
    virtual QCoro::Task<void> rescanLocalLibrary(bool revalidating)
    {
        co_await revalidateCompletedDownloads(revalidating, {});
        refreshLocalLibrary(std::chrono::milliseconds(0));
    }
    // Reconciles every download task with its file now; stops once `token` is cancelled.
    virtual QCoro::Task<void> revalidateCompletedDownloads(bool force, Async::CancellationToken token) = 0;
    // Whether the file is a complete copy of the build (LocalFirmwareChecker::checkLocalFirmware).
    virtual QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware firmware, QUrl file, bool verifyDigest,
                                                               Async::CancellationToken token) = 0;
    // Drops the proven fingerprint of a file the library removed.
    virtual void forgetVerifiedFile(const QString& path) = 0;

    // The number of the newest refresh; every refresh adds one.
    virtual int localFirmwareScanGeneration() const = 0;
    // A scan has completed since the model was made.
    virtual bool hasScannedLibrary() const = 0;
};

#pragma once

#include "Downloads/FirmwareFolderEnvironment.h"
#include "Library/FirmwareFileVerifying.h"
#include "Library/LocalFirmwareChecker.h"
#include "Library/LocalFirmwareDirectoryMonitor.h"
#include "Library/LocalLibraryHost.h"
#include "Library/LocalLibraryRefresher.h"
#include "LibraryUpkeep/LibraryMaintenanceHost.h"
#include "LibraryUpkeep/LocalLibraryOperations.h"
#include "Support/Async/Clock.h"

#include <memory>

// The live library upkeep of one application model: the local firmware checker and its
// cache, the refresher that rebuilds `downloadedFirmware`, the reconciling of the download
// tasks with their files after each scan, and the monitor of the top managed folders,
// whose events ask the model for a refresh. It reads and changes the model through its
// host, which it owns. Main thread; owned by the model, which it must not outlive.
//
// A refresh, a delayed revalidation and the revalidation of a refresh share one slot:
// each new one cancels the one in flight. Work still suspended when this object goes (a
// hash, a scan) ends without touching the model.
class CommittedFirmwareFiles;

class LocalLibraryMaintenance final : public LocalLibraryOperations, private LocalLibraryHost
{
public:
    // `verifier` is required. `scan` null: LocalFirmwareScanner::scanInBackground.
    // `committed`: the files this process committed with a proven digest (none: every file
    // is hashed).
    LocalLibraryMaintenance(std::unique_ptr<LibraryMaintenanceHost> host, FirmwareFolderEnvironment folders,
                            std::shared_ptr<Async::Clock> clock, std::shared_ptr<const FirmwareFileVerifying> verifier,
                            LocalLibraryRefresher::Scan scan = {},
                            std::shared_ptr<CommittedFirmwareFiles> committed = nullptr);
    ~LocalLibraryMaintenance() override;

    void watchLibraryFolders() override;
    void refreshLocalLibrary(std::chrono::milliseconds delay) override;
    void scheduleLocalFirmwareRevalidation(std::chrono::milliseconds delay) override;
    QCoro::Task<void> rescanLocalLibrary(bool revalidating) override;
    QCoro::Task<void> revalidateCompletedDownloads(bool force, Async::CancellationToken token) override;
    QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware firmware, QUrl file, bool verifyDigest,
                                                       Async::CancellationToken token) override;
    void forgetVerifiedFile(const QString& path) override;
    int localFirmwareScanGeneration() const override { return m_refresher.localFirmwareScanGeneration(); }
    bool hasScannedLibrary() const override { return m_hasScannedLibrary; }

    const LocalFirmwareChecker& checker() const { return *m_checker; }
    const LocalFirmwareDirectoryMonitor& monitor() const { return m_monitor; }

private:
    // LocalLibraryHost: what a refresh reads from and writes to the model.
    bool isCatalogLoading() const override;
    QList<IPSWDevice> libraryDevices() const override;
    QList<QUrl> libraryFolders() const override;
    void setScanningLibrary(bool scanning) override;
    void applyScannedLibrary(QList<LocalFirmwareRecord> records) override;

    static QCoro::Task<void> revalidateLater(std::weak_ptr<LocalLibraryMaintenance*> self,
                                             std::shared_ptr<Async::Clock> clock, std::chrono::milliseconds delay,
                                             Async::CancellationToken token);

    std::unique_ptr<LibraryMaintenanceHost> m_host;
    FirmwareFolderEnvironment m_folders;
    std::shared_ptr<Async::Clock> m_clock;
    // Shared with the checks in flight, which may outlive this object by one resumption.
    std::shared_ptr<LocalFirmwareChecker> m_checker;
    LocalFirmwareDirectoryMonitor m_monitor;
    // Empty once this object is being destroyed; suspended work looks here before it
    // touches the model.
    std::shared_ptr<LocalLibraryMaintenance*> m_self;
    Async::CancellationToken m_revalidationToken;
    bool m_hasScannedLibrary = false;
    // Declared last, destroyed first: its refresh in flight is cancelled before the rest goes.
    LocalLibraryRefresher m_refresher;
};

#include "LibraryUpkeep/LocalLibraryMaintenance.h"

#include "Downloads/FirmwareDownloadPlan.h"
#include "Downloads/FirmwareFilePolicy.h"
#include "Library/LocalFirmwareRevalidator.h"
#include "Support/Async/CancellationError.h"

LocalLibraryMaintenance::LocalLibraryMaintenance(std::unique_ptr<LibraryMaintenanceHost> host,
                                                 FirmwareFolderEnvironment folders, std::shared_ptr<Async::Clock> clock,
                                                 std::shared_ptr<const FirmwareFileVerifying> verifier,
                                                 LocalLibraryRefresher::Scan scan,
                                                 std::shared_ptr<CommittedFirmwareFiles> committed)
    : m_host(std::move(host)),
      m_folders(std::move(folders)),
      m_clock(std::move(clock)),
      m_checker(std::make_shared<LocalFirmwareChecker>(
          [folders = m_folders] { return FirmwareFilePolicy::allManagedFirmwareDirectories(folders); },
          std::move(verifier), std::move(committed))),
      m_self(std::make_shared<LocalLibraryMaintenance*>(this)),
      m_refresher(*this, m_clock, std::move(scan))
{
}

LocalLibraryMaintenance::~LocalLibraryMaintenance()
{
    // Work that resumes from here on finds no model. The refresher, destroyed first among
    // the members, forgets this host before it cancels its own refresh.
    m_self.reset();
    m_revalidationToken.cancel();
    m_monitor.stop();
}

void LocalLibraryMaintenance::watchLibraryFolders()
{
    // The monitor is this object's, so its handler never outlives the host.
    m_monitor.start(FirmwareFilePolicy::allManagedFirmwareDirectories(m_folders),
                    [host = m_host.get()] { host->libraryDirectoryDidChange(); });
}

void LocalLibraryMaintenance::refreshLocalLibrary(std::chrono::milliseconds delay)
{
    m_revalidationToken.cancel();
    m_refresher.refreshLocalLibrary(delay);
}

void LocalLibraryMaintenance::scheduleLocalFirmwareRevalidation(std::chrono::milliseconds delay)
{
    m_refresher.cancel();
    m_revalidationToken.cancel();
    m_revalidationToken = Async::CancellationToken();
    revalidateLater(m_self, m_clock, delay, m_revalidationToken);
}

QCoro::Task<void> LocalLibraryMaintenance::revalidateLater(std::weak_ptr<LocalLibraryMaintenance*> self,
                                                           std::shared_ptr<Async::Clock> clock,
                                                           std::chrono::milliseconds delay,
                                                           Async::CancellationToken token)
{
    try {
        co_await clock->sleepFor(delay, token);
    } catch (const Async::CancellationError&) {
        // An interrupted sleep is ignored; the check below ends a cancelled revalidation.
    }
    // No strong reference is held across the await: the revalidation must see this object go.
    LocalLibraryMaintenance* target = nullptr;
    if (const auto alive = self.lock())
        target = *alive;
    if (token.isCancelled() || !target)
        co_return;
    try {
        co_await target->revalidateCompletedDownloads(true, token);
    } catch (...) {
        // Per-task failures are the revalidation's own; a cancellation just ends it.
    }
}

QCoro::Task<void> LocalLibraryMaintenance::rescanLocalLibrary(bool revalidating)
{
    m_revalidationToken.cancel();
    m_refresher.cancel();
    const std::weak_ptr<LocalLibraryMaintenance*> self = m_self;
    try {
        co_await revalidateCompletedDownloads(revalidating, {});
    } catch (...) {
        // Per-task failures are the revalidation's own.
    }
    LocalLibraryMaintenance* target = nullptr;
    if (const auto alive = self.lock())
        target = *alive;
    if (!target)
        co_return;
    co_await target->m_refresher.scanNow();
}

QCoro::Task<void> LocalLibraryMaintenance::revalidateCompletedDownloads(bool force, Async::CancellationToken token)
{
    // Everything the coroutine needs is copied here, before its first suspension: nothing
    // below reads `this`, and the model is reached only while this object lives.
    const std::shared_ptr<LocalFirmwareChecker> checker = m_checker;
    const std::weak_ptr<LocalLibraryMaintenance*> self = m_self;
    LibraryMaintenanceHost* const host = m_host.get();
    const FirmwareFolderEnvironment folders = m_folders;

    LocalFirmwareRevalidator::Model side{
        [self, host] { return self.lock() ? host->downloadTasks() : LibraryMaintenanceHost::TaskMap(); },
        [self, host](const DeviceDownloadTask& task) {
            if (self.lock())
                host->modifyDownloadTasks(
                    [&task](LibraryMaintenanceHost::TaskMap& tasks) { tasks.insert(task.id, task); });
        },
        [self, host](ActivityLogKind kind, const QString& deviceIdentifier, const QString& title,
                     const QString& message) {
            if (self.lock())
                host->appendActivity(kind, deviceIdentifier, title, message);
        },
        [folders](const IPSWFirmware& firmware) -> std::optional<QUrl> {
            try {
                return FirmwareDownloadPlan(firmware, folders).destinationURL();
            } catch (...) {
                return std::nullopt; // no destination can be planned: the task is skipped
            }
        }};
    co_await LocalFirmwareRevalidator::revalidateCompletedDownloads(*checker, std::move(side), force, std::move(token));
}

QCoro::Task<LocalFirmwareCheck> LocalLibraryMaintenance::checkLocalFirmware(IPSWFirmware firmware, QUrl file,
                                                                            bool verifyDigest,
                                                                            Async::CancellationToken token)
{
    const std::shared_ptr<LocalFirmwareChecker> checker = m_checker; // kept by the frame
    co_return co_await checker->checkLocalFirmware(std::move(firmware), std::move(file), verifyDigest,
                                                   std::move(token));
}

void LocalLibraryMaintenance::forgetVerifiedFile(const QString& path)
{
    m_checker->forgetVerifiedFile(path);
}

bool LocalLibraryMaintenance::isCatalogLoading() const
{
    return m_host->isCatalogLoading();
}

QList<IPSWDevice> LocalLibraryMaintenance::libraryDevices() const
{
    return m_host->devices();
}

QList<QUrl> LocalLibraryMaintenance::libraryFolders() const
{
    return FirmwareFilePolicy::allManagedFirmwareDirectories(m_folders);
}

void LocalLibraryMaintenance::setScanningLibrary(bool scanning)
{
    m_host->setIsScanningLibrary(scanning);
}

void LocalLibraryMaintenance::applyScannedLibrary(QList<LocalFirmwareRecord> records)
{
    m_hasScannedLibrary = true;
    const bool empty = records.isEmpty();
    m_host->setDownloadedFirmware(std::move(records)); // its change handler keeps the totals
    // The access is asked only when nothing was found and no custom folder is set.
    const bool hasCustomFolder = m_folders.customDownloadDirectory && m_folders.customDownloadDirectory();
    m_host->setLibraryAccessDenied(empty && !hasCustomFolder
                                   && !(m_folders.hasFullDiskAccess && m_folders.hasFullDiskAccess()));
}

/*
 * Removes firmware files, on request or because a newer build supersedes them, and prepares the
 * destination of a download. Removals run in coroutines that hold copies of what they need and a
 * weak handle to this object; once the files are dealt with, the outcome is applied to the host's
 * library, verified files and tasks if the object still exists. The preflight reports on the
 * destination, logs any refusal or warning, and may move superseded builds to the Trash before the
 * transfer. One scan object per attempt lets the estimate and that early cleanup work from the
 * same list.
 */
#include "LibraryCleanup/LibraryCleanup.h"

#include "Downloads/FirmwareDownloadPlan.h"
#include "Downloads/TransferFolder.h"
#include "Library/StoragePreflight.h"
#include "Library/SupersededFirmware.h"
#include "Model/LockedByteCountFormatter.h"
#include "Settings/AppSettings.h"
#include "Support/L10n/L10n.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString cleanPath(const QUrl& file)
{
    // Paths are compared in this form throughout, so "/a/./b.ipsw" and "/a/b.ipsw" count as the
    // same file.
    return QDir::cleanPath(file.toLocalFile());
}

// Turns any exception from building the plan into an empty result, which callers treat as having
// nothing to check or clean.
std::optional<FirmwareDownloadPlan> planFor(const IPSWFirmware& firmware, const FirmwareFolderEnvironment& folders)
{
    try {
        return FirmwareDownloadPlan(firmware, folders);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// The host and the settings are held by reference and must outlive this object. m_self is a shared
// pointer to a plain pointer: it owns no LibraryCleanup, it only lets coroutines ask whether one
// is still there.
LibraryCleanup::LibraryCleanup(LibraryCleanupHost& host, const AppSettings& settings, DestinationReporter reporter,
                               QString scratchFolder, FirmwareRemover::BeforeRemoval beforeRemoval, SupersededScan scan)
    : m_host(host),
      m_settings(settings),
      m_reporter(std::move(reporter)),
      m_scratchFolder(scratchFolder.isEmpty() ? TransferFolder::defaultPath() : std::move(scratchFolder)),
      m_beforeRemoval(std::move(beforeRemoval)),
      m_scan(scan ? std::move(scan) : SupersededScan(&SupersededFirmware::supersededFirmwareCandidates)),
      m_self(std::make_shared<LibraryCleanup*>(this))
{
}

LibraryCleanup::~LibraryCleanup()
{
    // Removals that finish from here on find no clean-up and apply nothing.
    m_self.reset();
}

// --- Deletion ---------------------------------------------------------------------------------

void LibraryCleanup::deleteLocalFirmware(LocalFirmwareRecord record)
{
    // The mode is read before the work starts, so a setting changed meanwhile affects neither the
    // removal nor the wording of its log entry.
    const bool permanently = m_settings.deleteMode() == DeleteMode::permanent;
    deleteInBackground(m_self, record, permanently, m_host.allManagedFirmwareDirectories(), m_beforeRemoval);
}

// All parameters are taken by value because the caller drops the task at once; references could
// dangle after the first suspension.
QCoro::Task<void> LibraryCleanup::deleteInBackground(std::weak_ptr<LibraryCleanup*> alive, LocalFirmwareRecord record,
                                                     bool permanently, QList<QUrl> managed,
                                                     FirmwareRemover::BeforeRemoval beforeRemoval)
{
    QList<LocalFirmwareRecord> records;
    // The list gets a copy, since the record itself is needed again after the await to name the
    // file in the log.
    records.append(record);
    const FirmwareRemovalOutcome outcome = co_await FirmwareRemover::removeInBackground(
        std::move(records), permanently, std::move(managed), std::move(beforeRemoval));
    // The file work is done either way; only a clean-up that still exists brings its host in line.
    if (const auto self = alive.lock())
        (*self)->applyDeletionOutcome(outcome, record, permanently);
}

// Handles the outcome of a single record, hence one log entry at most: a failure is reported and
// ends the matter, and an outcome with neither failure nor removal passes silently.
void LibraryCleanup::applyDeletionOutcome(FirmwareRemovalOutcome outcome, LocalFirmwareRecord record, bool permanently)
{
    if (!outcome.failures.isEmpty()) {
        m_host.appendActivity(ActivityLogKind::error, record.deviceIdentifier,
                              L10n::tr(permanently
                                           ? QStringLiteral("activity.local_firmware_delete_permanently_failed.title")
                                           : QStringLiteral("activity.local_firmware_delete_failed.title")),
                              outcome.failures.first());
        return;
    }
    if (outcome.removed.isEmpty())
        return;
    // The host's lists are corrected directly, before the rescan is requested, so the removed file
    // does not linger until a scan completes.
    applyFirmwareRemoval(outcome.removed);
    m_host.appendActivity(ActivityLogKind::success, record.deviceIdentifier,
                          L10n::tr(permanently ? QStringLiteral("activity.local_firmware_deleted_permanently.title")
                                               : QStringLiteral("activity.local_firmware_deleted.title")),
                          L10n::tr(permanently
                                       ? QStringLiteral("activity.local_firmware_deleted_permanently.message %@")
                                       : QStringLiteral("activity.local_firmware_deleted.message %@"),
                                   record.fileName));
    m_host.requestLibraryRefresh();
}

// Shared by single deletions and superseded cleanups. For each removed file it brings three things
// in line: the library list, the verified-file memory and the download tasks. An empty list
// changes nothing.
void LibraryCleanup::applyFirmwareRemoval(QList<LocalFirmwareRecord> removed)
{
    for (const LocalFirmwareRecord& record : removed) {
        // The host's modifier is called only if the record is still listed; a rescan may already
        // have dropped it while the removal ran.
        if (std::any_of(m_host.downloadedFirmware().cbegin(), m_host.downloadedFirmware().cend(),
                        [&record](const LocalFirmwareRecord& listed) { return listed.id == record.id; }))
            m_host.modifyDownloadedFirmware([&record](QList<LocalFirmwareRecord>& library) {
                library.removeIf([&record](const LocalFirmwareRecord& listed) { return listed.id == record.id; });
            });
        m_host.forgetVerifiedFile(record.location.toLocalFile());
        markTasksForRemovedFile(record.location);
    }
}

// Puts completed tasks that point at the removed file back to idle, so none claims a file that is
// gone. Tasks in other states are left alone.
void LibraryCleanup::markTasksForRemovedFile(QUrl file)
{
    const QString path = cleanPath(file);
    // Ids are collected first, so the task map is not changed while it is being walked, and the
    // modifier is not called when no task matches.
    QStringList affected;
    for (const DeviceDownloadTask& task : m_host.downloadTasks())
        if (task.state.is(DownloadState::Kind::completed) && cleanPath(task.state.url()) == path)
            affected.append(task.id);
    if (affected.isEmpty())
        return;
    m_host.modifyDownloadTasks([&](LibraryCleanupHost::TaskMap& tasks) {
        for (const QString& id : affected) {
            // Relies on the map being keyed by each task's own id, as the ids were read from the
            // tasks.
            DeviceDownloadTask& task = tasks[id];
            task.state = DownloadState::idle();
            task.lastErrorDescription.reset();
            task.progressDetails.reset();
        }
    });
}

// --- Superseded builds ------------------------------------------------------------------------

QList<LocalFirmwareRecord>
LibraryCleanup::supersededFirmwareCandidates(const QString& deviceIdentifier, const IPSWFirmware& firmware,
                                             const std::optional<QString>& excludingPath) const
{
    return m_scan(m_host.downloadedFirmware(), deviceIdentifier, firmware, excludingPath,
                  m_settings.firmwareRetentionCount());
}

// Cleans up after a new build, whose own file is excluded by its path. It returns once the removal
// is started; the result arrives through applySupersededRemoval.
void LibraryCleanup::removeSupersededFirmware(QString deviceIdentifier, IPSWFirmware firmware, QUrl fileURL)
{
    // Read once, so the test for off and the choice between deletion and Trash follow the same
    // policy.
    const SupersededCleanupPolicy policy = m_settings.supersededCleanup();
    if (policy == SupersededCleanupPolicy::off)
        return;
    QList<LocalFirmwareRecord> candidates =
        supersededFirmwareCandidates(deviceIdentifier, firmware, cleanPath(fileURL));
    if (candidates.isEmpty())
        return;
    removeSupersededInBackground(m_self, std::move(candidates), deviceIdentifier,
                                 policy == SupersededCleanupPolicy::permanent, m_host.allManagedFirmwareDirectories(),
                                 m_beforeRemoval);
}

// Touches members only through the locked handle after the await, so the object may be destroyed
// while files are being removed.
QCoro::Task<void> LibraryCleanup::removeSupersededInBackground(std::weak_ptr<LibraryCleanup*> alive,
                                                               QList<LocalFirmwareRecord> candidates,
                                                               QString deviceIdentifier, bool permanently,
                                                               QList<QUrl> managed,
                                                               FirmwareRemover::BeforeRemoval beforeRemoval)
{
    const FirmwareRemovalOutcome outcome = co_await FirmwareRemover::removeInBackground(
        std::move(candidates), permanently, std::move(managed), std::move(beforeRemoval));
    if (const auto self = alive.lock())
        (*self)->applySupersededRemoval(outcome, deviceIdentifier, permanently);
}

// Unlike a single deletion, a batch can partly succeed. With three candidates and one failure, it
// logs one error, updates the host for the two removed files and logs one success entry naming
// both.
void LibraryCleanup::applySupersededRemoval(FirmwareRemovalOutcome outcome, QString deviceIdentifier, bool permanently)
{
    for (const QString& failure : outcome.failures)
        m_host.appendActivity(ActivityLogKind::error, deviceIdentifier,
                              L10n::tr(QStringLiteral("activity.superseded_firmware_failed.title")), failure);
    applyFirmwareRemoval(outcome.removed);
    // With nothing removed there is no success to report and no reason to rescan; the failures
    // have been logged above.
    if (outcome.removed.isEmpty())
        return;
    QStringList names;
    for (const LocalFirmwareRecord& record : outcome.removed)
        names.append(record.fileName);
    m_host.appendActivity(ActivityLogKind::success, deviceIdentifier,
                          L10n::tr(permanently ? QStringLiteral("activity.superseded_firmware_deleted.title")
                                               : QStringLiteral("activity.superseded_firmware_trashed.title")),
                          L10n::tr(QStringLiteral("activity.superseded_firmware.message %@ %@"),
                                   names.join(QStringLiteral(", ")),
                                   FirmwareStorage::byteCountFormatter().string(outcome.reclaimedBytes)));
    m_host.requestLibraryRefresh();
}

// --- Storage preflight ------------------------------------------------------------------------

// The superseded builds of one attempt, scanned at most once: the preflight's estimate of
// what the cleanup could free and the cleanup before the transfer read the same list.
class LibraryCleanup::AttemptScan
{
public:
    // Keeps a reference to the cleanup but its own copies of the rest, so callers may move their
    // arguments away afterwards.
    AttemptScan(const LibraryCleanup& cleanup, QString deviceIdentifier, IPSWFirmware firmware,
                std::optional<QString> destinationPath)
        : m_cleanup(cleanup),
          m_deviceIdentifier(std::move(deviceIdentifier)),
          m_firmware(std::move(firmware)),
          m_destinationPath(std::move(destinationPath))
    {
    }

    // The scan runs on the first call and is stored, even when it finds nothing. The returned
    // reference is valid only as long as this object.
    const QList<LocalFirmwareRecord>& candidates()
    {
        if (!m_candidates)
            m_candidates = m_cleanup.supersededFirmwareCandidates(m_deviceIdentifier, m_firmware, m_destinationPath);
        return *m_candidates;
    }
    qint64 reclaimableBytes()
    {
        // With the cleanup off nothing would be freed, so the library is not scanned for the
        // estimate.
        if (m_cleanup.m_settings.supersededCleanup() == SupersededCleanupPolicy::off)
            return 0;
        qint64 total = 0;
        // Negative sizes count as zero and cannot lower the sum: 5, -1 and 3 give 8.
        for (const LocalFirmwareRecord& record : candidates())
            total += qMax<qint64>(record.fileSize, 0);
        return total;
    }

private:
    const LibraryCleanup& m_cleanup;
    QString m_deviceIdentifier;
    IPSWFirmware m_firmware;
    std::optional<QString> m_destinationPath;
    std::optional<QList<LocalFirmwareRecord>> m_candidates;
};

// Checks on its own, without a cleanup to follow, so its scan ends with the call.
DownloadDestinationCheck LibraryCleanup::checkDownloadDestination(const IPSWDevice& device,
                                                                  const IPSWFirmware& firmware)
{
    const std::optional<FirmwareDownloadPlan> plan = planFor(firmware, m_host.firmwareFolders());
    if (!plan)
        return {}; // the engine reports the plan's own error
    AttemptScan scan(*this, device.identifier, firmware, cleanPath(plan->destinationURL()));
    return checkDownloadDestination(device, firmware, *plan, scan);
}

// Has a visible effect besides its result: each call with a refusal or shortfall appends an
// activity entry, so an attempt should run it once.
DownloadDestinationCheck LibraryCleanup::checkDownloadDestination(const IPSWDevice& device,
                                                                  const IPSWFirmware& firmware,
                                                                  const FirmwareDownloadPlan& plan, AttemptScan& scan)
{
    const QString destination = QFileInfo(plan.destinationURL().toLocalFile()).path();
    // The transfer writes straight into the destination folder: its volume needs the size
    // once, and the transfer folder none.
    const FirmwareDestinationReport report = m_reporter(destination, QString(), firmware.filesize);
    // The callback captures the scan by reference, which holds because decide() calls it, if at
    // all, before returning.
    const StoragePreflight::Decision decision =
        StoragePreflight::decide(report, destination, firmware.filesize, [&scan] { return scan.reclaimableBytes(); });
    // A refusal's error entry, or the shortfall's warning: each is built once, here.
    if (decision.entry)
        m_host.appendActivity(decision.entry->kind, device.identifier, decision.entry->title, decision.entry->message);
    return decision.check;
}

// Runs the early cleanup for a preflight made before. The plan and the scan are built anew, so the
// candidates reflect the library as it is now.
QCoro::Task<void> LibraryCleanup::removeSupersededFirmware(QString taskId, IPSWFirmware firmware,
                                                           DownloadDestinationCheck preflight)
{
    if (!cleansBeforeTransfer(preflight))
        co_return;
    const std::optional<FirmwareDownloadPlan> plan = planFor(firmware, m_host.firmwareFolders());
    if (!plan)
        co_return;
    AttemptScan scan(*this, taskId, firmware, cleanPath(plan->destinationURL()));
    // The scan has its own copy of the id, so moving it here is harmless whichever argument is
    // evaluated first. The candidates are copied into the coroutine and do not depend on the scan.
    co_await removeSupersededBeforeTransfer(std::move(taskId), scan.candidates());
}

bool LibraryCleanup::cleansBeforeTransfer(const DownloadDestinationCheck& preflight) const
{
    // Only a shortfall with the Trash as the cleanup clears builds before the new one exists.
    return preflight.reportedShortfall && m_settings.supersededCleanup() == SupersededCleanupPolicy::trash;
}

// Passes false for permanent deletion, so the files go to the Trash. Awaiting the removal, unlike
// the cleanup after a new build, holds the caller back until the files have been dealt with.
QCoro::Task<void> LibraryCleanup::removeSupersededBeforeTransfer(QString taskId, QList<LocalFirmwareRecord> candidates)
{
    if (candidates.isEmpty())
        co_return;
    // Nothing below reads `this`: the model may go while the files are moved.
    co_await removeSupersededInBackground(m_self, std::move(candidates), taskId, false,
                                          m_host.allManagedFirmwareDirectories(), m_beforeRemoval);
}

QCoro::Task<std::optional<IPSWError>> LibraryCleanup::prepareDownloadDestination(IPSWDevice device,
                                                                                 IPSWFirmware firmware, bool resuming)
{
    // The plan has to be built before the next line moves the firmware away.
    std::optional<FirmwareDownloadPlan> plan = planFor(firmware, m_host.firmwareFolders());
    co_return co_await prepareDownloadDestination(std::move(device), std::move(firmware), std::move(plan), resuming);
}

// Returns an error only when the destination refuses the download. An empty result means proceed,
// even after a shortfall warning or when some superseded files could not be removed.
QCoro::Task<std::optional<IPSWError>>
LibraryCleanup::prepareDownloadDestination(IPSWDevice device, IPSWFirmware firmware,
                                           std::optional<FirmwareDownloadPlan> plan, bool resuming)
{
    if (!plan)
        co_return std::nullopt; // the engine reports the plan's own error
    // Shared by the check and the cleanup below: if the warning's estimate has scanned the
    // library, the cleanup reuses that list.
    AttemptScan scan(*this, device.identifier, firmware, cleanPath(plan->destinationURL()));
    const DownloadDestinationCheck check = checkDownloadDestination(device, firmware, *plan, scan);
    if (check.refusal)
        co_return check.refusal;
    // A resumed download is still checked and may be refused, but it does not trigger the early
    // cleanup.
    if (!resuming && cleansBeforeTransfer(check))
        co_await removeSupersededBeforeTransfer(device.identifier, scan.candidates());
    // This object may be gone after the await above, so nothing from here on may use its members.
    co_return std::nullopt;
}

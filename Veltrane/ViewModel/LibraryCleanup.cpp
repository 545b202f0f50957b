/*
 * Removes firmware files from the library, on request or because a newer build supersedes them,
 * and checks before a download whether its destination has room. Every removal takes the same
 * path: FirmwareRemover does the file work in a coroutine, then the outcome is applied to the
 * library list, the verified files, the download tasks and the activity log. The coroutines doing
 * this hold a QPointer to the model and come back to this object through it, as both may be gone
 * by then. Preparing a download checks the destination first, because the result decides whether
 * older builds are cleared.
 */
#include "ViewModel/LibraryCleanup.h"

#include "Downloads/FirmwareDownloadPlan.h"
#include "Downloads/TransferFolder.h"
#include "Library/StoragePreflight.h"
#include "Library/SupersededFirmware.h"
#include "Model/LockedByteCountFormatter.h"
#include "Settings/AppSettings.h"
#include "Support/L10n/L10n.h"
#include "ViewModel/IPSWViewModel.h"
#include "ViewModel/LocalLibraryOperations.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Paths are compared in this form, so /a/./b.ipsw and /a//b.ipsw both become /a/b.ipsw. The work
// is done on the text alone: symbolic links are not resolved and letter case is kept.
QString cleanPath(const QUrl& file)
{
    return QDir::cleanPath(file.toLocalFile());
}

// Turns a plan that cannot be built into nullopt, whatever was thrown, so that no exception leaves
// the callers here. Each decides what that means: the destination check returns a default result,
// and the clean-up before a download removes nothing.
std::optional<FirmwareDownloadPlan> planFor(const IPSWFirmware& firmware, const FirmwareFolderEnvironment& folders)
{
    try {
        return FirmwareDownloadPlan(firmware, folders);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// The reporter and the scratch folder may both be left empty: the first is then replaced by
// FirmwareDestinationReport::evaluate, the second by the transfer folder's default path.
LibraryCleanup::LibraryCleanup(IPSWViewModel& model, DestinationReporter reporter, QString scratchFolder,
                               FirmwareRemover::BeforeRemoval beforeRemoval)
    : m_model(model),
      m_reporter(reporter ? std::move(reporter)
                          : DestinationReporter([](const QString& destination, const QString& scratch,
                                                   std::optional<qint64> requiredBytes) {
                                return FirmwareDestinationReport::evaluate(destination, scratch, requiredBytes);
                            })),
      m_scratchFolder(scratchFolder.isEmpty() ? TransferFolder::defaultPath() : std::move(scratchFolder)),
      m_beforeRemoval(std::move(beforeRemoval))
{
}

// --- Deletion ---------------------------------------------------------------------------------

void LibraryCleanup::deleteLocalFirmware(const LocalFirmwareRecord& record)
{
    // The mode is read once and travels with the removal, so the log entry written afterwards
    // names what was really done even if the setting changes in the meantime.
    const bool permanently = m_model.settings().deleteMode() == DeleteMode::permanent;
    // The task is not awaited. All it needs is passed by value, so it does not depend on this
    // object still being there when the files have been handled.
    deleteInBackground(QPointer<IPSWViewModel>(&m_model), record, permanently, m_model.allManagedFirmwareDirectories(),
                       m_beforeRemoval);
}

// The parameters are values because the coroutine outlives the call that starts it: a reference to
// the caller's record could dangle after the co_await.
QCoro::Task<void> LibraryCleanup::deleteInBackground(QPointer<IPSWViewModel> model, LocalFirmwareRecord record,
                                                     bool permanently, QList<QUrl> managed,
                                                     FirmwareRemover::BeforeRemoval beforeRemoval)
{
    // The list gets a copy, since the record itself is needed again for the log entry after the
    // list has been moved away.
    QList<LocalFirmwareRecord> records;
    records.append(record);
    const FirmwareRemovalOutcome outcome = co_await FirmwareRemover::removeInBackground(
        std::move(records), permanently, std::move(managed), std::move(beforeRemoval));
    // The file work is done either way; only a model that still exists is brought in line.
    if (model)
        model->libraryCleanup().applyDeletionOutcome(outcome, record, permanently);
}

// Only one file was asked for, so the first failure is enough to report, and it ends the method
// with the library list and the tasks untouched. An outcome with neither failures nor removals
// leaves no log entry and asks for no refresh.
void LibraryCleanup::applyDeletionOutcome(const FirmwareRemovalOutcome& outcome, const LocalFirmwareRecord& record,
                                          bool permanently)
{
    if (!outcome.failures.isEmpty()) {
        m_model.appendActivity(ActivityLogKind::error, record.deviceIdentifier,
                               L10n::tr(permanently
                                            ? QStringLiteral("activity.local_firmware_delete_permanently_failed.title")
                                            : QStringLiteral("activity.local_firmware_delete_failed.title")),
                               outcome.failures.first());
        return;
    }
    if (outcome.removed.isEmpty())
        return;
    // The list in memory is corrected before the refresh is requested, so the record is gone from
    // it however long the refresh takes.
    applyFirmwareRemoval(outcome.removed, L10n::tr(QStringLiteral("transfer.removed_from_library")));
    m_model.appendActivity(ActivityLogKind::success, record.deviceIdentifier,
                           L10n::tr(permanently ? QStringLiteral("activity.local_firmware_deleted_permanently.title")
                                                : QStringLiteral("activity.local_firmware_deleted.title")),
                           L10n::tr(permanently
                                        ? QStringLiteral("activity.local_firmware_deleted_permanently.message %@")
                                        : QStringLiteral("activity.local_firmware_deleted.message %@"),
                                    record.fileName));
    m_model.requestLibraryRefresh();
}

// Brings the model in line with files that have already been removed; it touches no file itself.
// Manual and superseded removals share it and differ only in the reason put on the affected tasks.
// An empty list changes nothing, so applySupersededRemoval can call it before looking whether
// anything was removed.
void LibraryCleanup::applyFirmwareRemoval(const QList<LocalFirmwareRecord>& removed, const QString& reason)
{
    for (const LocalFirmwareRecord& record : removed) {
        // The record may have left the list while the files were being handled. The test keeps
        // modifyDownloadedFirmware from being called when there is nothing to take out.
        if (std::any_of(m_model.downloadedFirmware().cbegin(), m_model.downloadedFirmware().cend(),
                        [&record](const LocalFirmwareRecord& listed) { return listed.id == record.id; }))
            m_model.modifyDownloadedFirmware([&record](QList<LocalFirmwareRecord>& library) {
                library.removeIf([&record](const LocalFirmwareRecord& listed) { return listed.id == record.id; });
            });
        // Done even when the record was no longer listed, because the verified file is looked up
        // by its path and not through the list.
        m_model.library().forgetVerifiedFile(record.location.toLocalFile());
        markTasksForRemovedFile(record.location, reason);
    }
}

// A completed task whose file is gone would still point to it, so it becomes a failed one carrying
// the reason. Tasks in other states are left alone, even if they concern the same path.
void LibraryCleanup::markTasksForRemovedFile(const QUrl& file, const QString& reason)
{
    const QString path = cleanPath(file);
    // The ids are collected first and the changes made afterwards in a single modifyDownloadTasks
    // call. The tasks are thus not altered while they are being walked, and the model sees no
    // change when none matches.
    QStringList affected;
    for (const DeviceDownloadTask& task : m_model.downloadTasks())
        if (task.state.is(DownloadState::Kind::completed) && cleanPath(task.state.url()) == path)
            affected.append(task.id);
    if (affected.isEmpty())
        return;
    m_model.modifyDownloadTasks([&](DownloadTaskMap& tasks) {
        for (const QString& id : affected) {
            // This relies on each task being stored in the map under its own id.
            DeviceDownloadTask& task = tasks[id];
            task.state = DownloadState::failed(reason);
            task.lastErrorDescription = reason;
            // The figures belong to the transfer that had completed and would mislead beside a
            // failed state.
            task.progressDetails.reset();
        }
    });
}

// --- Superseded builds ------------------------------------------------------------------------

QList<LocalFirmwareRecord>
LibraryCleanup::supersededFirmwareCandidates(const QString& deviceIdentifier, const IPSWFirmware& firmware,
                                             const std::optional<QString>& excludingPath) const
{
    // The candidates come from the library list as it stands at the call. Callers that go on to
    // remove files pass the new build's path to keep it out of the result; the size estimate in
    // reclaimableBytes excludes nothing.
    return SupersededFirmware::supersededFirmwareCandidates(m_model.downloadedFirmware(), deviceIdentifier, firmware,
                                                            excludingPath, m_model.settings().firmwareRetentionCount());
}

// Takes the new build's own file so that it is left out of the candidates. The call returns
// without waiting for the removal. It acts under the Trash and the permanent policy alike, while
// the overload used before a download acts under the Trash policy only.
void LibraryCleanup::removeSupersededFirmware(const QString& deviceIdentifier, const IPSWFirmware& firmware,
                                              const QUrl& fileURL)
{
    // One reading decides both whether to clean up and whether the files bypass the Trash, so the
    // two cannot disagree.
    const SupersededCleanupPolicy policy = m_model.settings().supersededCleanup();
    if (policy == SupersededCleanupPolicy::off)
        return;
    QList<LocalFirmwareRecord> candidates =
        supersededFirmwareCandidates(deviceIdentifier, firmware, cleanPath(fileURL));
    if (candidates.isEmpty())
        return;
    removeSupersededInBackground(QPointer<IPSWViewModel>(&m_model), std::move(candidates), deviceIdentifier,
                                 policy == SupersededCleanupPolicy::permanent, m_model.allManagedFirmwareDirectories(),
                                 m_beforeRemoval);
}

// Awaited by the clean-up before a download, and left to run by itself in the other overload. The
// device identifier is carried along because the outcome is logged under the device whose new
// build led to the clean-up.
QCoro::Task<void> LibraryCleanup::removeSupersededInBackground(QPointer<IPSWViewModel> model,
                                                               QList<LocalFirmwareRecord> candidates,
                                                               QString deviceIdentifier, bool permanently,
                                                               QList<QUrl> managed,
                                                               FirmwareRemover::BeforeRemoval beforeRemoval)
{
    const FirmwareRemovalOutcome outcome = co_await FirmwareRemover::removeInBackground(
        std::move(candidates), permanently, std::move(managed), std::move(beforeRemoval));
    if (model)
        model->libraryCleanup().applySupersededRemoval(outcome, deviceIdentifier, permanently);
}

// Unlike a manual deletion, a failure does not end the method, since one batch may be removed in
// part. If one of three candidates fails and two are removed, the log gets one error entry and one
// success entry naming the two.
void LibraryCleanup::applySupersededRemoval(const FirmwareRemovalOutcome& outcome, const QString& deviceIdentifier,
                                            bool permanently)
{
    for (const QString& failure : outcome.failures)
        m_model.appendActivity(ActivityLogKind::error, deviceIdentifier,
                               L10n::tr(QStringLiteral("activity.superseded_firmware_failed.title")), failure);
    applyFirmwareRemoval(outcome.removed, L10n::tr(QStringLiteral("transfer.superseded_by_newer")));
    if (outcome.removed.isEmpty())
        return;
    // One success entry covers the whole batch, with the file names joined by commas and the
    // reclaimed size as a total.
    QStringList names;
    for (const LocalFirmwareRecord& record : outcome.removed)
        names.append(record.fileName);
    m_model.appendActivity(ActivityLogKind::success, deviceIdentifier,
                           L10n::tr(permanently ? QStringLiteral("activity.superseded_firmware_deleted.title")
                                                : QStringLiteral("activity.superseded_firmware_trashed.title")),
                           L10n::tr(QStringLiteral("activity.superseded_firmware.message %@ %@"),
                                    names.join(QStringLiteral(", ")),
                                    FirmwareStorage::byteCountFormatter().string(outcome.reclaimedBytes)));
    m_model.requestLibraryRefresh();
}

// --- Storage preflight ------------------------------------------------------------------------

qint64 LibraryCleanup::reclaimableBytes(const QString& deviceIdentifier, const IPSWFirmware& firmware) const
{
    // With the clean-up off no older build will be removed, so none of their space may be counted
    // on.
    if (m_model.settings().supersededCleanup() == SupersededCleanupPolicy::off)
        return 0;
    qint64 total = 0;
    // A negative size counts as zero, so that it cannot lower the total: sizes of 6, -1 and 4 give
    // 10 and not 9.
    for (const LocalFirmwareRecord& record : supersededFirmwareCandidates(deviceIdentifier, firmware, std::nullopt))
        total += qMax<qint64>(record.fileSize, 0);
    return total;
}

// Decides whether a download may go ahead. A refusal is handed back for the caller to stop on. A
// shortfall without a refusal is logged and returned as a flag, which the clean-up before the
// download then acts on.
DownloadDestinationCheck LibraryCleanup::checkDownloadDestination(const IPSWDevice& device,
                                                                  const IPSWFirmware& firmware)
{
    const std::optional<FirmwareDownloadPlan> plan = planFor(firmware, m_model.firmwareFolders());
    if (!plan)
        return {}; // the engine reports the plan's own error
    // The report is about the folder, so the file name is cut off: /fw/a.ipsw gives /fw.
    const QString destination = QFileInfo(plan->destinationURL().toLocalFile()).path();
    // The transfer writes straight into the destination folder: its volume needs the size
    // once, and the transfer folder none.
    const FirmwareDestinationReport report = m_reporter(destination, QString(), firmware.filesize);
    // The reclaimable size is passed as a function, so the library is searched only if the
    // decision asks for it. The function refers to this call's arguments and must not be kept
    // beyond it.
    const StoragePreflight::Decision decision =
        StoragePreflight::decide(report, destination, firmware.filesize,
                                 [this, &device, &firmware] { return reclaimableBytes(device.identifier, firmware); });
    // Returning here keeps a refused download from being logged a second time as a shortfall.
    if (decision.check.refusal) {
        if (decision.entry)
            m_model.appendActivity(decision.entry->kind, device.identifier, decision.entry->title,
                                   decision.entry->message);
        return decision.check;
    }
    if (decision.check.reportedShortfall)
        reportInsufficientStorage(report, device.identifier, firmware);
    return decision.check;
}

// The entry is optional: when insufficientStorage returns none for this report, the log stays as
// it is.
void LibraryCleanup::reportInsufficientStorage(const FirmwareDestinationReport& report, const QString& deviceIdentifier,
                                               const IPSWFirmware& firmware)
{
    const std::optional<StoragePreflight::Entry> entry =
        StoragePreflight::insufficientStorage(report, firmware.filesize, [this, &deviceIdentifier, &firmware] {
            return reclaimableBytes(deviceIdentifier, firmware);
        });
    if (entry)
        m_model.appendActivity(entry->kind, deviceIdentifier, entry->title, entry->message);
}

// The task id doubles as the device identifier: prepareDownloadDestination passes
// device.identifier, and the candidates are looked up by it.
QCoro::Task<void> LibraryCleanup::removeSupersededFirmware(QString taskId, IPSWFirmware firmware,
                                                           DownloadDestinationCheck preflight)
{
    // Only a shortfall with the Trash as the cleanup clears builds before the new one exists.
    if (!preflight.reportedShortfall || m_model.settings().supersededCleanup() != SupersededCleanupPolicy::trash)
        co_return;
    // The planned destination serves as the path to leave out, so a copy already lying there is
    // not offered for removal. Without a plan that path is unknown, and nothing is removed.
    const std::optional<FirmwareDownloadPlan> plan = planFor(firmware, m_model.firmwareFolders());
    if (!plan)
        co_return;
    QList<LocalFirmwareRecord> candidates =
        supersededFirmwareCandidates(taskId, firmware, cleanPath(plan->destinationURL()));
    if (candidates.isEmpty())
        co_return;
    // Nothing below reads `this`: the model may go while the files are moved.
    co_await removeSupersededInBackground(QPointer<IPSWViewModel>(&m_model), std::move(candidates), taskId, false,
                                          m_model.allManagedFirmwareDirectories(), m_beforeRemoval);
}

// Returns the refusal when the download must not start, and nullopt when it may. The clean-up is
// awaited, so the removal has been tried before the caller goes on; its failures are only logged
// and do not stop the download.
QCoro::Task<std::optional<IPSWError>> LibraryCleanup::prepareDownloadDestination(IPSWDevice device,
                                                                                 IPSWFirmware firmware, bool resuming)
{
    const DownloadDestinationCheck check = checkDownloadDestination(device, firmware);
    if (check.refusal)
        co_return check.refusal;
    // A resumed download passes the check above but clears no builds, even when a shortfall was
    // reported.
    if (!resuming)
        co_await removeSupersededFirmware(device.identifier, std::move(firmware), check);
    co_return std::nullopt;
}

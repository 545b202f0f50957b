#pragma once

#include "Downloads/FirmwareDestinationReport.h"
#include "Downloads/FirmwareDownloadPlan.h"
#include "Library/DownloadDestinationCheck.h"
#include "Library/FirmwareRemovalOutcome.h"
#include "Library/FirmwareRemover.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWError.h"
#include "Model/IPSWFirmware.h"
#include "Model/LocalFirmwareRecord.h"

#include "LibraryCleanup/LibraryCleanupHost.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;

// Freeing space in the library: deleting a library file, the cleanup of the builds a newer
// download supersedes, and the storage preflight of a download attempt. The file work runs
// on the worker pool through the managed-file policy only; its outcome is applied on the
// main thread while this object still exists (the library list, the proven-file cache, the
// download tasks that pointed at the files, the activity log, a rescan), through its host.
// Main thread; owned by the host (the application model), which it must not outlive.
class LibraryCleanup
{
public:
    // The destination report of a download: the destination folder, the folder where
    // transfers are written and the file's published size (FirmwareDestinationReport::evaluate).
    using DestinationReporter = std::function<FirmwareDestinationReport(
        const QString& destination, const QString& scratch, std::optional<qint64> requiredBytes)>;

    // The superseded builds of a device among the library's records under the retention
    // count (SupersededFirmware::supersededFirmwareCandidates has the rule).
    using SupersededScan = std::function<QList<LocalFirmwareRecord>(
        const QList<LocalFirmwareRecord>& library, const QString& deviceIdentifier, const IPSWFirmware& firmware,
        const std::optional<QString>& excludingPath, qint64 retentionCount)>;

    // `reporter` is required; `scratchFolder` empty: TransferFolder::defaultPath(); `scan`
    // null: SupersededFirmware's rule.
    LibraryCleanup(LibraryCleanupHost& host, const AppSettings& settings, DestinationReporter reporter,
                   QString scratchFolder, FirmwareRemover::BeforeRemoval beforeRemoval, SupersededScan scan = nullptr);
    ~LibraryCleanup();

    LibraryCleanup(const LibraryCleanup&) = delete;
    LibraryCleanup& operator=(const LibraryCleanup&) = delete;

    // --- Deletion ---------------------------------------------------------------------
    // Removes the record's file (to the Trash or for good, as the delete mode says) and
    // returns at once; the outcome is applied by applyDeletionOutcome().
    void deleteLocalFirmware(LocalFirmwareRecord record);
    // A failure: one error entry, nothing else. Otherwise the removal is applied, a success
    // entry is logged and a rescan asked for.
    void applyDeletionOutcome(FirmwareRemovalOutcome outcome, LocalFirmwareRecord record, bool permanently);
    // For each record: out of the library list, out of the proven-file cache, and the
    // completed tasks that pointed at its file ready to download again.
    void applyFirmwareRemoval(QList<LocalFirmwareRecord> removed);
    // Completed tasks whose file is `file` (clean paths compared) become idle, without error
    // text or progress; their attempt count stays. Every removal here is one the user asked
    // for (a deletion, the cleanup of superseded builds, a plan's cleanup), never a failure
    // of the download: the transfer reads "ready to download" again, and counts as failed
    // nowhere.
    void markTasksForRemovedFile(QUrl file);

    // --- Superseded builds ------------------------------------------------------------
    // The library records a new build of the device makes superfluous under the retention
    // count (SupersededFirmware::supersededFirmwareCandidates).
    QList<LocalFirmwareRecord> supersededFirmwareCandidates(const QString& deviceIdentifier,
                                                            const IPSWFirmware& firmware,
                                                            const std::optional<QString>& excludingPath) const;
    // After a verified download: removes the superseded builds as the cleanup setting
    // says (nothing when it is off) and returns at once.
    void removeSupersededFirmware(QString deviceIdentifier, IPSWFirmware firmware, QUrl fileURL);
    // One error entry per failure, the removal applied, then, when anything went, the
    // success entry and a rescan.
    void applySupersededRemoval(FirmwareRemovalOutcome outcome, QString deviceIdentifier, bool permanently);

    // --- Storage preflight ------------------------------------------------------------
    // Refuses an attempt whose file cannot fit the destination's file system or whose
    // folder cannot be written (an error entry each); warns about short free space (with
    // what the cleanup could free) and lets it proceed. A build whose download cannot be
    // planned passes: the engine reports that itself.
    DownloadDestinationCheck checkDownloadDestination(const IPSWDevice& device, const IPSWFirmware& firmware);
    // Before a fresh transfer: moves the device's superseded builds to the Trash, but only
    // when this attempt's preflight reported a shortfall and the cleanup setting is the
    // Trash. A permanent cleanup never runs before the new build is verified: a transfer
    // that fails then would leave the device without any build.
    QCoro::Task<void> removeSupersededFirmware(QString taskId, IPSWFirmware firmware,
                                               DownloadDestinationCheck preflight);
    // What the worker runs before it starts the engine, from the attempt's own plan (none:
    // the build cannot be planned, and nothing is checked): the preflight, then, for a
    // transfer without resume data, the cleanup above. The superseded builds are scanned at
    // most once. Its refusal, or nothing.
    QCoro::Task<std::optional<IPSWError>> prepareDownloadDestination(IPSWDevice device, IPSWFirmware firmware,
                                                                     std::optional<FirmwareDownloadPlan> plan,
                                                                     bool resuming);
    // The same with a plan of its own.
    QCoro::Task<std::optional<IPSWError>> prepareDownloadDestination(IPSWDevice device, IPSWFirmware firmware,
                                                                     bool resuming);

private:
    class AttemptScan;

    DownloadDestinationCheck checkDownloadDestination(const IPSWDevice& device, const IPSWFirmware& firmware,
                                                      const FirmwareDownloadPlan& plan, AttemptScan& scan);
    bool cleansBeforeTransfer(const DownloadDestinationCheck& preflight) const;
    QCoro::Task<void> removeSupersededBeforeTransfer(QString taskId, QList<LocalFirmwareRecord> candidates);
    // Both read nothing of the clean-up but the handle: it may go while the files are moved.
    static QCoro::Task<void> deleteInBackground(std::weak_ptr<LibraryCleanup*> alive, LocalFirmwareRecord record,
                                                bool permanently, QList<QUrl> managed,
                                                FirmwareRemover::BeforeRemoval beforeRemoval);
    static QCoro::Task<void> removeSupersededInBackground(std::weak_ptr<LibraryCleanup*> alive,
                                                          QList<LocalFirmwareRecord> candidates,
                                                          QString deviceIdentifier, bool permanently,
                                                          QList<QUrl> managed,
                                                          FirmwareRemover::BeforeRemoval beforeRemoval);

    LibraryCleanupHost& m_host;
    const AppSettings& m_settings;
    DestinationReporter m_reporter;
    QString m_scratchFolder;
    FirmwareRemover::BeforeRemoval m_beforeRemoval;
    SupersededScan m_scan;
    // Empty once this object is being destroyed; background work looks here when it is done.
    std::shared_ptr<LibraryCleanup*> m_self;
};

#pragma once

#include "Model/DownloadPlan.h"
#include "Model/PlanCleanup.h"
#include "Model/PlanFile.h"
#include "Model/PlanLedgerEntry.h"
#include "Support/Json/Date.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <set>

// Where a plan stands: for each file it wants, whether the library has it, a device is
// downloading it, a download of it failed, or it is missing; for each file it owns,
// whether it is still wanted or superseded, and so may be cleaned up. Computing a status
// is the one place where a plan's ledger is kept: a file is recorded once it is present,
// and an entry is forgotten once its file has left the library or another plan wants it,
// so the cleanup never touches a file that the user or another plan still needs.
struct PlanStatus
{
    // File name → size in bytes of the library file of that name.
    using LibrarySizes = QHash<QString, qint64>;

    // What the status is computed from, beside the plan and its planned files.
    struct Inputs
    {
        LibrarySizes librarySizes;
        QSet<QString> transferringDevices; // identifiers with a download queued, running, paused or verifying
        QSet<QString> failedDevices;       // identifiers with a failed download
        QSet<QString> otherPlansFileNames; // every file name the other stored plans plan
        // Only when the catalogue has loaded its devices and the library listing is
        // complete and its folder reachable: otherwise a file merely not seen yet would
        // be forgotten.
        bool maintainsLedger = false;
        Date now;
    };

    QList<PlanFile> files;            // the planned files, as passed in
    std::set<QString> present;        // planned files in the library, with the expected size when the build states one
    std::set<QString> transferring;   // planned files, not present, that a device is downloading
    std::set<QString> failed;         // planned files, neither present nor transferring, whose download failed
    QList<PlanLedgerEntry> removable; // owned, no longer wanted, every replacement present
    QList<PlanLedgerEntry> waiting;   // owned, no longer wanted, a replacement still missing
    QList<PlanLedgerEntry> orphaned;  // owned, no longer wanted, serving none of the plan's devices
    QList<PlanLedgerEntry> ledger;    // the plan's updated ledger

    // All sets and lists empty: the status of a plan not computed yet.
    static const PlanStatus& empty();

    // The status of `plan` wanting `files` (its resolution's planned files).
    // With `maintainsLedger` off the ledger is the plan's, unchanged, and the three cleanup
    // lists are empty. Otherwise each entry, in order, is kept when the plan still plans
    // its file; forgotten when its file is not in the library or another plan plans it;
    // else orphaned when none of its devices has a planned file, removable when all of
    // their planned files are present, and waiting otherwise. Then every present planned
    // file not yet in the ledger is appended, dated `now`. A file name that fails the
    // firmware file-name check is never kept in or added to the ledger.
    static PlanStatus compute(const DownloadPlan& plan, const QList<PlanFile>& files, const Inputs& inputs);

    // The planned files not in `present`, in planned order.
    QList<PlanFile> missingFiles() const;
    // The expected sizes of the missing files, and of all planned files; a build without a
    // size counts 0. The sums saturate at the 64-bit limits.
    qint64 missingBytes() const;
    qint64 totalBytes() const;
    // The number of device identifiers over all planned files.
    qint64 coveredDeviceCount() const;

    // The bytes the plan's cleanup frees: 0 unless the policy deletes permanently;
    // otherwise the library sizes of the removable and then the waiting entries (0 for a
    // name the library does not hold), saturating.
    qint64 reclaimableBytes(PlanCleanup cleanup, const LibrarySizes& sizes) const;

    friend bool operator==(const PlanStatus&, const PlanStatus&) = default;
};

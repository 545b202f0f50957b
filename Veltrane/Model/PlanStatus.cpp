/*
 * Compares a plan's files with the library and the download state, and carries the plan's ledger
 * from one run to the next. compute first sorts the planned files into present, transferring and
 * failed, remembering presence by index; the ledger pass then uses that to decide whether an old
 * file's replacements have arrived, so the first loop must finish before it. The byte and count
 * methods work on the finished status and change nothing.
 */
#include "Model/PlanStatus.h"

#include "Model/SafeFirmwareFileName.h"
#include "Support/Numeric/SaturatingAdd.h"

#include <limits>

namespace {

// A null `skipped` counts every file, which is how totalBytes and missingBytes share this one sum.
qint64 expectedBytes(const QList<PlanFile>& files, const std::set<QString>* skipped)
{
    qint64 sum = 0;
    for (const PlanFile& file : files) {
        if (skipped && skipped->contains(file.fileName))
            continue;
        sum = saturatingAdd(sum, file.firmware.filesize.value_or(0));
    }
    return sum;
}

} // namespace

const PlanStatus& PlanStatus::empty()
{
    static const PlanStatus status;
    return status;
}

PlanStatus PlanStatus::compute(const DownloadPlan& plan, const QList<PlanFile>& files, const Inputs& inputs)
{
    PlanStatus status;
    status.files = files;

    // Each device has one target, so an identifier names at most one planned file.
    QHash<QString, qsizetype> currentFileOf;
    QSet<QString> plannedNames;
    currentFileOf.reserve(files.size());
    plannedNames.reserve(files.size());
    std::vector<bool> isPresent(size_t(files.size()), false);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const PlanFile& file = files.at(i);
        plannedNames.insert(file.fileName);
        const auto size = inputs.librarySizes.constFind(file.fileName);
        // A stated size must match exactly: a 60-byte library file for a build of 100 bytes is not
        // present, while a build without a size accepts whatever size the library has.
        const bool present =
            size != inputs.librarySizes.constEnd() && (!file.firmware.filesize || *size == *file.firmware.filesize);
        isPresent[size_t(i)] = present;
        bool transferring = false;
        bool failed = false;
        for (const QString& identifier : file.deviceIdentifiers) {
            currentFileOf.insert(identifier, i);
            transferring = transferring || inputs.transferringDevices.contains(identifier);
            failed = failed || inputs.failedDevices.contains(identifier);
        }
        // Present wins over transferring, and transferring over failed.
        if (present)
            status.present.insert(file.fileName);
        else if (transferring)
            status.transferring.insert(file.fileName);
        else if (failed)
            status.failed.insert(file.fileName);
    }

    if (!inputs.maintainsLedger) {
        status.ledger = plan.ledger;
        return status;
    }

    QSet<QString> recorded;
    recorded.reserve(plan.ledger.size() + files.size());
    for (const PlanLedgerEntry& entry : plan.ledger) {
        // Only a safe name can be acted on by a cleanup; an entry that holds another one
        // was not written by us, and is dropped rather than kept for a later run.
        if (!SafeFirmwareFileName::isSafe(entry.fileName))
            continue;
        // Tested before the library and the other plans, so a planned file keeps its entry, with
        // its original date, even while it is absent from the library.
        if (plannedNames.contains(entry.fileName)) {
            status.ledger.append(entry);
            recorded.insert(entry.fileName);
            continue;
        }
        // The file has left the library, or another plan wants it: forget it.
        if (!inputs.librarySizes.contains(entry.fileName) || inputs.otherPlansFileNames.contains(entry.fileName))
            continue;

        bool servesCurrentDevice = false;
        // Starts true and is cleared by the first replacement that is not present. With an entry
        // for A and B, A's new file present and B's missing gives waiting; if B has no planned
        // file it is passed over, and the entry is removable.
        bool replacementsPresent = true;
        for (const QString& identifier : entry.deviceIdentifiers) {
            const auto current = currentFileOf.constFind(identifier);
            if (current == currentFileOf.constEnd())
                continue;
            servesCurrentDevice = true;
            replacementsPresent = replacementsPresent && isPresent[size_t(*current)];
        }
        if (!servesCurrentDevice)
            status.orphaned.append(entry);
        else if (replacementsPresent)
            status.removable.append(entry);
        else
            status.waiting.append(entry);
        // Superseded entries stay in the ledger as well as in their cleanup list, so the plan goes
        // on owning the file until a later run finds it gone from the library.
        status.ledger.append(entry);
        recorded.insert(entry.fileName);
    }

    for (qsizetype i = 0; i < files.size(); ++i) {
        const PlanFile& file = files.at(i);
        // `recorded` keeps a name from being entered twice, whether it was carried over above or
        // added earlier in this loop.
        if (!isPresent[size_t(i)] || recorded.contains(file.fileName) || !file.hasSafeFileName())
            continue;
        status.ledger.append(PlanLedgerEntry{file.fileName, file.deviceIdentifiers, file.firmware.version,
                                             file.firmware.buildid, inputs.now});
        recorded.insert(file.fileName);
    }
    return status;
}

QList<PlanFile> PlanStatus::missingFiles() const
{
    QList<PlanFile> missing;
    for (const PlanFile& file : files) {
        // Files that are transferring or failed count as missing too, since only presence is
        // tested.
        if (!present.contains(file.fileName))
            missing.append(file);
    }
    return missing;
}

qint64 PlanStatus::missingBytes() const
{
    return expectedBytes(files, &present);
}

qint64 PlanStatus::totalBytes() const
{
    return expectedBytes(files, nullptr);
}

qint64 PlanStatus::coveredDeviceCount() const
{
    qint64 count = 0;
    for (const PlanFile& file : files)
        count += file.deviceIdentifiers.size();
    return count;
}

qint64 PlanStatus::reclaimableBytes(PlanCleanup cleanup, const LibrarySizes& sizes) const
{
    if (cleanup != PlanCleanup::deletePermanently)
        return 0;
    qint64 sum = 0;
    // Orphaned entries add nothing to this figure.
    for (const QList<PlanLedgerEntry>* list : {&removable, &waiting}) {
        for (const PlanLedgerEntry& entry : *list)
            sum = saturatingAdd(sum, sizes.value(entry.fileName, 0));
    }
    return sum;
}

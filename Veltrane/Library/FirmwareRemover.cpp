/*
 * Removes each record's file by one of two routes through the managed-file policy and sorts the
 * records into removed ones and error texts. The loop is synchronous and keeps going after an
 * error, so one bad record doesn't stop the batch. The background variant runs that same loop on a
 * pool thread and hands its outcome back to the awaiting coroutine.
 */
#include "Library/FirmwareRemover.h"

#include "Downloads/FirmwareFilePolicy.h"
#include "Support/Async/AwaitFuture.h"
#include "Support/Problems/ErrorDescription.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>

#include <sys/stat.h>

namespace {

// Nothing at the path, not even a link: lstat says the name does not exist.
bool nothingAt(const QString& path)
{
    struct stat status{};
    // The order of the two tests matters, since errno means something only after lstat has failed.
    // Any other failure, such as a directory that may not be searched, answers false, so the
    // record still goes to the policy and isn't taken for gone.
    return ::lstat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT;
}

} // namespace

FirmwareRemovalOutcome FirmwareRemover::removeFirmwareFiles(const QList<LocalFirmwareRecord>& records, bool permanently,
                                                            const QList<QUrl>& managedDirectories,
                                                            const BeforeRemoval& beforeRemoval)
{
    const QSet<QString>& extensions = FirmwareFilePolicy::firmwareFileExtensions();
    FirmwareRemovalOutcome outcome;
    for (const LocalFirmwareRecord& record : records) {
        // A location that isn't a local file leaves the path empty, which skips the probe and
        // leaves the decision to the policy.
        const QString path = record.location.isLocalFile() ? record.location.toLocalFile() : QString();
        if (!path.isEmpty() && nothingAt(path)) {
            outcome.removed.append(record);
            continue;
        }
        try {
            if (permanently)
                FirmwareFilePolicy::deleteManagedFirmwareFilePermanently(record.location, managedDirectories,
                                                                         extensions, beforeRemoval);
            else
                FirmwareFilePolicy::trashManagedFirmwareFile(record.location, managedDirectories, extensions);
            // Reached only when the policy call returned without throwing, so a record ends up
            // either in `removed` or with an error text, not both.
            outcome.removed.append(record);
            // A negative recorded size counts as 0, so it can't lower the total.
            outcome.reclaimedBytes += qMax<qint64>(record.fileSize, 0);
        } catch (...) {
            const QString reason = describeError(std::current_exception());
            outcome.failures.append(reason.isEmpty() ? QStringLiteral("unknown error") : reason);
        }
    }
    return outcome;
}

// The parameters are taken by value because a coroutine can outlive the caller's arguments; they
// are then moved on into the pool task, which owns them while it runs.
QCoro::Task<FirmwareRemovalOutcome> FirmwareRemover::removeInBackground(QList<LocalFirmwareRecord> records,
                                                                        bool permanently,
                                                                        QList<QUrl> managedDirectories,
                                                                        BeforeRemoval beforeRemoval)
{
    QFuture<FirmwareRemovalOutcome> future = QtConcurrent::run([records = std::move(records), permanently,
                                                                managedDirectories = std::move(managedDirectories),
                                                                beforeRemoval = std::move(beforeRemoval)] {
        return removeFirmwareFiles(records, permanently, managedDirectories, beforeRemoval);
    });
    co_return co_await Async::await(std::move(future));
}

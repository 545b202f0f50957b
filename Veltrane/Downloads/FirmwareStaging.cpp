#include "Downloads/FirmwareStaging.h"

#include "Downloads/CommittedFirmwareFiles.h"
#include "Downloads/FileDescriptor.h"
#include "Downloads/FirmwareFilePolicy.h"
#include "Downloads/FirmwareFileVerification.h"
#include "Downloads/RetryingIO.h"
#include "Downloads/TransferFolder.h"
#include "Model/IPSWError.h"
#include "Model/StagingFailureReason.h"
#include "Support/Problems/ProblemReporting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
};

FileIdentity identityOf(const struct stat& status)
{
    return {status.st_dev, status.st_ino};
}

[[noreturn]] void failStaging(StagingFailureReason reason)
{
    throw IPSWError::stagingFailure(reason);
}

// A regular file under the name will be replaced by the rename; a missing name is fine.
// Anything else (a symbolic link, a folder, a device, an unreadable entry) is refused.
void requireReplaceableName(const QByteArray& name, int folderFd)
{
    struct stat status{};
    if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(status.st_mode))
            return;
    } else if (errno == ENOENT) {
        return;
    }
    throw IPSWError::unsafeDestination();
}

bool stagingFileIsIntact(const QByteArray& name, int folderFd, FileIdentity identity)
{
    struct stat status{};
    return ::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)
        && status.st_dev == identity.device && status.st_ino == identity.inode;
}

// Puts the checked staging file in place under its final name: only while it is still the
// file that was checked, and only over a regular file or nothing. `cleanUp` removes the
// staging file when the name refuses it or the rename fails.
template<typename CleanUp>
void renameIntoPlace(int folderFd, const QByteArray& stagingEntry, const QByteArray& finalEntry, FileIdentity checked,
                     const CleanUp& cleanUp, const FirmwareFileOperations& operations)
{
    if (!stagingFileIsIntact(stagingEntry, folderFd, checked))
        throw IPSWError::unsafeDestination();
    try {
        requireReplaceableName(finalEntry, folderFd);
    } catch (...) {
        cleanUp();
        throw;
    }
    if (operations.renameat(folderFd, stagingEntry.constData(), folderFd, finalEntry.constData()) != 0) {
        cleanUp();
        throw IPSWError::atomicCommitFailure();
    }
}

// The verdicts of the check that the diagnostics service hears about: a file of the wrong
// size, digest or container, or one that changed under the check. Anything else a commit
// meets (a full disk, a refused rename, a link at the final name) is the user's setup.
bool isFiledAsDefect(const IPSWError& error)
{
    switch (error.kind()) {
    case IPSWError::Kind::fileSizeMismatch:
    case IPSWError::Kind::checksumMismatch:
    case IPSWError::Kind::invalidFirmwareContainer:
    case IPSWError::Kind::unsafeDestination: return true;
    default: return false;
    }
}

// Copies the downloaded file into the open staging file in 1 MiB chunks through one buffer.
// Read, write and open failures keep their errno (std::system_error) except those named.
void copyDownloadedFile(const QByteArray& sourcePath, int stagingFd, const FirmwareFileOperations& operations)
{
    const FileDescriptor source(::open(sourcePath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!source.isValid())
        failStaging(StagingFailureReason::fromPosixErrorCode(errno));
    struct stat status{};
    if (::fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode))
        failStaging(StagingFailureReason::volumeChanged);
    ::posix_fadvise(source.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(FirmwareFileVerification::chunkSize);
    for (;;) {
        const size_t count =
            RetryingIO::readSome(operations, source.get(), buffer.get(), FirmwareFileVerification::chunkSize);
        if (count == 0)
            return;
        RetryingIO::writeAll(operations, stagingFd, buffer.get(), count);
    }
}

// The mode a committed file gets: what any download tool gives a new file, 0666 less the
// process's umask (0644 under the usual 022). Read once from /proc, which leaves the mask
// untouched; where that is missing it is read by setting and restoring it, once.
mode_t processCommittedFileMode()
{
    static const mode_t mode = [] {
        mode_t mask = 022;
        QFile status(QStringLiteral("/proc/self/status"));
        bool found = false;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok) {
                        mask = mode_t(value);
                        found = true;
                    }
                    break;
                }
            }
        }
        if (!found) {
            mask = ::umask(022);
            ::umask(mask);
        }
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// The folder of the final URL, made absolute and clean, with its symbolic links resolved;
// empty when it does not exist.
QString resolvedFolderOf(const QString& finalPath)
{
    const qsizetype slash = finalPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = QDir::cleanPath(slash <= 0 ? QStringLiteral("/") : finalPath.left(slash));
    return QFileInfo(folder).canonicalFilePath();
}

} // namespace

QUrl FirmwareStaging::stageAndCommit(const QUrl& downloadedFile, const QUrl& finalURL,
                                     const FirmwareIntegrityExpectation& expectation, ProblemReporting& problems,
                                     const FirmwareFileOperations& operations)
{
    if (!downloadedFile.isLocalFile() || !finalURL.isLocalFile())
        throw IPSWError::unsafeDestination();
    const QString finalPath = finalURL.toLocalFile();
    const QString finalName =
        FirmwareFilePolicy::validatedFirmwareFileName(finalPath.mid(finalPath.lastIndexOf(QLatin1Char('/')) + 1));

    const QString folder = resolvedFolderOf(finalPath);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw IPSWError::downloadDirectoryUnavailable();
    const FileDescriptor folderFd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folderFd.isValid())
        throw IPSWError::downloadDirectoryUnavailable();

    const QByteArray finalEntry = QFile::encodeName(finalName);
    requireReplaceableName(finalEntry, folderFd.get());

    const QByteArray stagingEntry = QByteArray(namePrefix)
        + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper() + QByteArray(nameSuffix);
    FileDescriptor stagingFd(
        ::openat(folderFd.get(), stagingEntry.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!stagingFd.isValid())
        failStaging(StagingFailureReason::fromPosixErrorCode(errno));
    struct stat created{};
    if (::fstat(stagingFd.get(), &created) != 0 || !S_ISREG(created.st_mode)) {
        stagingFd.close();
        ::unlinkat(folderFd.get(), stagingEntry.constData(), 0);
        failStaging(StagingFailureReason::volumeChanged);
    }
    const FileIdentity staged = identityOf(created);

    // Removes the staging file, but only while its name still holds the file made above:
    // a name taken over by someone else's file is left alone.
    const auto cleanUp = [&] {
        if (stagingFileIsIntact(stagingEntry, folderFd.get(), staged))
            ::unlinkat(folderFd.get(), stagingEntry.constData(), 0);
    };

    try {
        copyDownloadedFile(QFile::encodeName(downloadedFile.toLocalFile()), stagingFd.get(), operations);
        if (operations.fsync(stagingFd.get()) != 0)
            RetryingIO::throwPosixError(errno);
        // Private while it is written; the committed file gets the ordinary mode.
        ::fchmod(stagingFd.get(), FirmwareStaging::committedFileMode());
        struct stat written{};
        if (::fstat(stagingFd.get(), &written) != 0 || !S_ISREG(written.st_mode) || written.st_dev != staged.device
            || written.st_ino != staged.inode)
            failStaging(StagingFailureReason::volumeChanged);
    } catch (const IPSWError&) {
        stagingFd.close();
        cleanUp();
        throw;
    } catch (...) {
        stagingFd.close();
        cleanUp();
        failStaging(StagingFailureReason::fromError(std::current_exception()));
    }
    stagingFd.close();

    try {
        FirmwareFileVerification::hashFirmwareFile(
            QUrl::fromLocalFile(QDir(folder).filePath(QFile::decodeName(stagingEntry))), expectation, nullptr,
            operations);
    } catch (const IPSWError& error) {
        if (isFiledAsDefect(error))
            VELTRANE_REPORT_DEFECT(problems, error);
        cleanUp();
        throw;
    } catch (...) {
        cleanUp();
        throw;
    }

    renameIntoPlace(folderFd.get(), stagingEntry, finalEntry, staged, cleanUp, operations);
    // Makes the new name durable; a failure here changes nothing the caller could act on.
    ::fsync(folderFd.get());
    return QUrl::fromLocalFile(QDir(folder).filePath(finalName));
}

mode_t FirmwareStaging::committedFileMode()
{
    return processCommittedFileMode();
}

bool FirmwareStaging::isInFolderOf(const QString& path, const QUrl& finalURL)
{
    if (!finalURL.isLocalFile())
        return false;
    const QString folder = resolvedFolderOf(finalURL.toLocalFile());
    return !folder.isEmpty() && resolvedFolderOf(QDir::cleanPath(path)) == folder;
}

QUrl FirmwareStaging::commitWrittenFile(const WrittenFile& written, const QUrl& finalURL,
                                        const FirmwareIntegrityExpectation& expectation, ProblemReporting& problems,
                                        CommittedFirmwareFiles* ledger, const FirmwareFileOperations& operations)
{
    if (!finalURL.isLocalFile())
        throw IPSWError::unsafeDestination();
    const QString finalPath = finalURL.toLocalFile();
    const QString finalName =
        FirmwareFilePolicy::validatedFirmwareFileName(finalPath.mid(finalPath.lastIndexOf(QLatin1Char('/')) + 1));
    const QString stagedPath = QDir::cleanPath(written.path);
    const QString stagedName = stagedPath.mid(stagedPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (!TransferFolder::isPartialName(stagedName))
        throw IPSWError::unsafeDestination();

    const QString folder = resolvedFolderOf(finalPath);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw IPSWError::downloadDirectoryUnavailable();
    if (resolvedFolderOf(stagedPath) != folder)
        throw IPSWError::unsafeDestination();
    const FileDescriptor folderFd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folderFd.isValid())
        throw IPSWError::downloadDirectoryUnavailable();
    const QByteArray finalEntry = QFile::encodeName(finalName);
    const QByteArray stagedEntry = QFile::encodeName(stagedName);
    const QByteArray recordEntry = QFile::encodeName(TransferFolder::recordNameFor(stagedName));
    requireReplaceableName(finalEntry, folderFd.get());

    const FileIdentity staged{dev_t(written.device), ino_t(written.inode)};
    const auto cleanUp = [&] {
        if (stagingFileIsIntact(stagedEntry, folderFd.get(), staged)) {
            ::unlinkat(folderFd.get(), recordEntry.constData(), 0);
            ::unlinkat(folderFd.get(), stagedEntry.constData(), 0);
        }
    };
    const auto refuse = [&](const IPSWError& error) {
        if (isFiledAsDefect(error))
            VELTRANE_REPORT_DEFECT(problems, error);
        cleanUp();
        throw error;
    };

    // The staged file must be the very file the transfer wrote, untouched since.
    FileDescriptor file(
        ::openat(folderFd.get(), stagedEntry.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file.isValid())
        failStaging(StagingFailureReason::fromPosixErrorCode(errno));
    struct stat status{};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_dev != staged.device
        || status.st_ino != staged.inode || qint64(status.st_size) != written.size
        || qint64(status.st_mtim.tv_sec) != written.modifiedSeconds
        || qint64(status.st_mtim.tv_nsec) != written.modifiedNanoseconds)
        refuse(IPSWError::unsafeDestination());

    if (const std::optional<qint64> size = expectation.fileSize(); size && *size != written.size)
        refuse(IPSWError::fileSizeMismatch(*size, written.size));
    unsigned char signature[4] = {};
    ssize_t count = -1;
    do {
        count = ::pread(file.get(), signature, sizeof signature, 0);
    } while (count < 0 && errno == EINTR);
    if (count != ssize_t(sizeof signature) || signature[0] != 0x50 || signature[1] != 0x4B || signature[2] != 0x03
        || signature[3] != 0x04)
        refuse(IPSWError::invalidFirmwareContainer());

    if (const auto& digest = expectation.digest()) {
        if (written.digestHex && written.algorithm == digest->algorithm) {
            if (written.digestHex->toLower() != digest->hex.toLower())
                refuse(IPSWError::checksumMismatch(digest->hex, *written.digestHex));
        } else {
            // The transfer could not hash every byte (a continued file it could not read):
            // the file is hashed here.
            try {
                FirmwareFileVerification::hashFirmwareFile(QUrl::fromLocalFile(QDir(folder).filePath(stagedName)),
                                                           expectation, nullptr, operations);
            } catch (const IPSWError& error) {
                refuse(error);
            } catch (...) {
                cleanUp();
                throw;
            }
        }
    }

    try {
        if (operations.fsync(file.get()) != 0)
            RetryingIO::throwPosixError(errno);
        if (::fchmod(file.get(), committedFileMode()) != 0)
            RetryingIO::throwPosixError(errno);
    } catch (...) {
        file.close();
        cleanUp();
        failStaging(StagingFailureReason::fromError(std::current_exception()));
    }
    struct stat after{};
    if (::fstat(file.get(), &after) != 0 || after.st_dev != staged.device || after.st_ino != staged.inode
        || after.st_size != status.st_size || after.st_mtim.tv_sec != status.st_mtim.tv_sec
        || after.st_mtim.tv_nsec != status.st_mtim.tv_nsec)
        refuse(IPSWError::unsafeDestination());
    file.close();

    renameIntoPlace(folderFd.get(), stagedEntry, finalEntry, staged, cleanUp, operations);
    // The record named a partial file that is now the committed file.
    ::unlinkat(folderFd.get(), recordEntry.constData(), 0);
    ::fsync(folderFd.get());
    const QString committedPath = QDir(folder).filePath(finalName);
    // The digest of exactly these bytes was proven above, and the rename keeps the file's
    // identity: the library's check need not read it again while it keeps that identity.
    // Without a digest to prove, nothing is recorded.
    if (ledger && expectation.digest())
        ledger->record(committedPath,
                       {qint64(after.st_size), qint64(after.st_mtim.tv_sec), qint64(after.st_mtim.tv_nsec),
                        quint64(after.st_dev), quint64(after.st_ino)});
    return QUrl::fromLocalFile(committedPath);
}

/*
 * Finds out whether a folder takes a write by making a uniquely named file in it, writing,
 * flushing and removing the file. run() opens the folder once and then works through that
 * descriptor, so the file is made and removed in the same folder even if the path is renamed
 * meanwhile. Errors travel as errno values until run() turns them into a reason.
 */
#include "Downloads/DestinationWriteProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

int writeOneByteAndFlush(int fd)
{
    const char zero = 0;
    ssize_t written;
    do {
        written = ::write(fd, &zero, 1);
    } while (written < 0 && errno == EINTR);
    // A write() that returns 0 sets no errno, so that case is reported as EIO.
    if (written != 1)
        return written < 0 ? errno : EIO;
    // A file system may accept the byte into its cache and report a failure only at the flush.
    if (::fsync(fd) != 0)
        return errno;
    return 0;
}

// The folder, absolute and clean, with its symbolic links resolved when it exists.
QString resolvedFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

} // namespace

std::optional<StagingFailureReason> DestinationWriteProbe::run(const QString& folder, const WriteStep& writeStep)
{
    const QByteArray folderPath = QFile::encodeName(resolvedFolder(folder));
    const int dirFd = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return StagingFailureReason::fromPosixErrorCode(errno);

    const QByteArray name = QByteArray(namePrefix) + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper()
        + QByteArray(nameSuffix);
    const int fileFd = ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fileFd < 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(dirFd);
        return StagingFailureReason::fromPosixErrorCode(error);
    }

    const int error = writeStep ? writeStep(fileFd) : writeOneByteAndFlush(fileFd);
    ::close(fileFd);
    ::unlinkat(dirFd, name.constData(), 0);
    ::close(dirFd);
    if (error != 0)
        return StagingFailureReason::fromPosixErrorCode(error);
    return std::nullopt;
}

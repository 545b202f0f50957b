#include "Downloads/ReplacingFileCopy.h"

#include "Downloads/FileDescriptor.h"
#include "Model/IPSWError.h"
#include "Platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The path with the links of its folders resolved, and of the file itself when it exists.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString file = info.canonicalFilePath();
    if (!file.isEmpty())
        return file;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : QDir(folder).filePath(info.fileName());
}

void copyBytes(int from, int to)
{
    // copy_file_range lets the file system share or copy blocks itself; where it cannot
    // (another file system type, an old kernel) plain reads and writes do the work.
    for (;;) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            break;
        throwSystemError("copy");
    }
    constexpr size_t chunk = 1 << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
    for (;;) {
        const ssize_t count = ::read(from, buffer.get(), chunk);
        if (count == 0)
            return;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError("read");
        }
        for (ssize_t done = 0; done < count;) {
            const ssize_t written = ::write(to, buffer.get() + done, size_t(count - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throwSystemError("write");
            }
            done += written;
        }
    }
}

} // namespace

void ReplacingFileCopy::copy(const QString& source, const QString& destination)
{
    if (resolved(source) == resolved(destination))
        throw IPSWError::unsafeDestination();
    const QFileInfo target(QDir::cleanPath(QFileInfo(destination).absoluteFilePath()));
    const QByteArray destinationPath = QFile::encodeName(target.absoluteFilePath());
    struct stat link{};
    if (::lstat(destinationPath.constData(), &link) == 0 && S_ISLNK(link.st_mode))
        throw IPSWError::unsafeDestination();

    const FileDescriptor input(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0)
        throwSystemError("open source");
    struct stat sourceInfo{};
    if (::fstat(input.get(), &sourceInfo) != 0)
        throwSystemError("stat source");

    const QByteArray name = QFile::encodeName(target.fileName());
    const FileDescriptor folder(
        ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        throwSystemError("open folder");
    const QByteArray temporary =
        QByteArray(temporaryPrefix) + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    const int output =
        ::openat(folder.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (output < 0)
        throwSystemError("create temporary copy");
    try {
        const FileDescriptor written(output);
        copyBytes(input.get(), written.get());
        if (::fchmod(written.get(), sourceInfo.st_mode & 0777) != 0)
            throwSystemError("set permissions");
        if (::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
            throwSystemError("replace");
    } catch (...) {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        throw;
    }
}

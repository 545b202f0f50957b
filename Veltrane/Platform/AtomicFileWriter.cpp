/*
 * Replaces a file by filling a hidden sibling and renaming it over the target, and clears siblings
 * that were left behind. In write(), a failure after the sibling exists and up to the rename goes
 * through `abandon`, which unlinks it; once the rename succeeds the result is true whatever the
 * folder sync does. removeStaleTemporaries() picks its candidates with isTemporaryName(), so that
 * check and the name template in write() must change together.
 */
#include "Platform/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the code as an argument so that callers can save errno before a clean-up call overwrites
// it.
QString systemError(const char* step, int code)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(code)));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write() may accept fewer bytes than asked: if it takes 4 of 10, the next pass starts 4
        // further on with 6 left.
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

bool AtomicFileWriter::write(const QString& path, const QByteArray& bytes, QString* error) const
{
    auto fail = [&](const QString& what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, what);
        return false;
    };

    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create the folder %1").arg(folder));

    QByteArray temporary =
        QFile::encodeName(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    // mkostemp writes the chosen name back into `temporary`, which the unlink and the rename below
    // rely on. The file sits in the target's folder because rename() cannot cross file systems.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(systemError("create temporary file", errno));
    const QString temporaryPath = QFile::decodeName(temporary);

    // For use once `fd` is closed. The message is built before the unlink runs, so it keeps the
    // errno of the failed step.
    auto abandon = [&](const QString& what) {
        ::unlink(temporary.constData());
        return fail(what);
    };

    // Set on the descriptor, so the umask does not narrow the mode, and before any contents are
    // written.
    if (::fchmod(fd, mode_t(m_permissions)) != 0) {
        const int code = errno;
        ::close(fd);
        return abandon(systemError("set permissions", code));
    }
    if (!writeAll(fd, bytes)) {
        const int code = errno;
        ::close(fd);
        return abandon(systemError("write", code));
    }
    const bool forced = m_durability == Durability::forcedToDisk;
    if (forced && ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return abandon(systemError("sync", code));
    }
    // close() can still report a failed write, so it is checked before the target is touched. The
    // descriptor is not closed again on failure.
    if (::close(fd) != 0)
        return abandon(systemError("close", errno));
    if (forced && m_stepObserver)
        m_stepObserver(Step::dataSynced, temporaryPath);
    if (m_beforeRename && !m_beforeRename(temporaryPath))
        return abandon(QStringLiteral("write interrupted before rename"));
    if (::rename(temporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return abandon(systemError("rename", errno));
    if (m_stepObserver)
        m_stepObserver(Step::renamed, target.absoluteFilePath());

    if (!forced)
        return true;
    // Make the rename itself durable. The new contents are in place either way, so a
    // failure here is not the write's failure.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced only means that folderSynced is not reported.
    if (dirFd >= 0) {
        const bool synced = ::fsync(dirFd) == 0;
        ::close(dirFd);
        if (synced && m_stepObserver)
            m_stepObserver(Step::folderSynced, folder);
    }
    return true;
}

bool AtomicFileWriter::isTemporaryName(const QString& fileName, const QString& targetName)
{
    // "." + target + "." + the six characters mkostemp puts in place of XXXXXX.
    const QString prefix = QLatin1Char('.') + targetName + QLatin1Char('.');
    // For the target "a.json" the prefix ".a.json." has 8 characters, so only names of exactly 14
    // can match.
    if (targetName.isEmpty() || fileName.size() != prefix.size() + 6 || !fileName.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < fileName.size(); ++i) {
        const QChar c = fileName.at(i);
        const bool letterOrDigit = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!letterOrDigit)
            return false;
    }
    return true;
}

int AtomicFileWriter::removeStaleTemporaries(const QString& targetPath, std::chrono::seconds minimumAge)
{
    const QFileInfo target(targetPath);
    const QString targetName = target.fileName();
    // The open folder is used for every later check and removal, so they stay in the same folder
    // even if its path is renamed meanwhile.
    const int dirFd =
        ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirFd < 0)
        return 0;
    // On success the stream owns `dirFd`; only the failure branch has to close it.
    DIR* folder = ::fdopendir(dirFd);
    if (!folder) {
        ::close(dirFd);
        return 0;
    }
    const uid_t me = ::geteuid();
    // Read once for the whole scan. With the default of 120 seconds, a file changed 119 seconds
    // before this is kept and one changed 120 seconds before is removed.
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (!isTemporaryName(QFile::decodeName(entry->d_name), targetName))
            continue;
        struct stat info{};
        // Describes a symbolic link itself rather than its target, so the regular-file test below
        // rejects links.
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != me)
            continue;
        // A writer still filling the file keeps moving its modification time forward. With no
        // minimum age there is no check: a file's time may run a little ahead of ours.
        if (minimumAge.count() > 0 && now - info.st_mtim.tv_sec < minimumAge.count())
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(folder); // closes dirFd too
    return removed;
}

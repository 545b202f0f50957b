#include "Platform/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const char* step, int code)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(code)));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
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

    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(systemError("create temporary file", errno));
    const QString temporaryPath = QFile::decodeName(temporary);

    auto abandon = [&](const QString& what) {
        ::unlink(temporary.constData());
        return fail(what);
    };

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
    if (::close(fd) != 0)
        return abandon(systemError("close", errno));
    if (m_beforeRename && !m_beforeRename(temporaryPath))
        return abandon(QStringLiteral("write interrupted before rename"));
    if (::rename(temporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return abandon(systemError("rename", errno));

    if (!forced)
        return true;
    // Make the rename itself durable.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

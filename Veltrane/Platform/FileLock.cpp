/*
 * Opens the lock file and waits in flock until the lock is granted. The lock belongs to each
 * opening of the file, so a thread that creates a second FileLock on the same path while holding
 * one waits for itself forever.
 */
#include "Platform/FileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLock::FileLock(const QString& lockPath)
{
    const QByteArray path = QFile::encodeName(lockPath);
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = QStringLiteral("%1: open: %2").arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        m_error = QStringLiteral("%1: lock: %2").arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return;
    }
    // Set only once the lock is granted, so isHeld() never reports a file that is merely open.
    m_fd = fd;
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

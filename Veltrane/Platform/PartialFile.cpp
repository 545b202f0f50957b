/*
 * Creates a uniquely named file beside its destination, then either renames it into place or
 * deletes it. The constructor opens the folder once, and creation, rename and removal all go
 * through that descriptor, so they act on the same folder even if its path changes meanwhile.
 * Commit and discard both set one done flag, which makes the destructor's discard harmless after
 * either.
 */
#include "Platform/PartialFile.h"

#include "Platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

PartialFile::PartialFile(const QString& finalPath)
    : m_finalPath(QDir::cleanPath(QFileInfo(finalPath).absoluteFilePath()))
{
    // "/out" has its slash at 0, so the folder becomes "/" rather than an empty string; "/" itself
    // leaves no name and is refused.
    const qsizetype slash = m_finalPath.lastIndexOf(QLatin1Char('/'));
    const QString finalName = m_finalPath.mid(slash + 1);
    if (finalName.isEmpty() || finalName == QLatin1String(".") || finalName == QLatin1String(".."))
        throwSystemError(EISDIR, "partial file");
    m_folder = slash == 0 ? QStringLiteral("/") : m_finalPath.left(slash);
    m_finalName = QFile::encodeName(finalName);

    m_folderFd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)
        throwSystemError(errno, "open folder");
    m_name = QByteArray(namePrefix) + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper() + nameSuffix;
    m_fd = ::openat(m_folderFd, m_name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        // The destructor does not run when a constructor throws, so the folder is closed here,
        // after saving errno, which close may overwrite.
        const int error = errno;
        ::close(m_folderFd);
        m_folderFd = -1;
        throwSystemError(error, "create partial file");
    }
}

PartialFile::~PartialFile()
{
    discard();
}

QString PartialFile::path() const
{
    return QDir(m_folder).filePath(QFile::decodeName(m_name));
}

void PartialFile::commit(std::optional<mode_t> permissions)
{
    if (m_done)
        throwSystemError(EBADF, "commit");
    // The mask drops file type bits: 0100644 becomes 0644. Setting the mode before the rename
    // means the final name never shows the temporary 0600.
    if (permissions && ::fchmod(m_fd, *permissions & 07777) != 0) {
        const int error = errno;
        discard();
        throwSystemError(error, "set permissions");
    }
    if (::renameat(m_folderFd, m_name.constData(), m_folderFd, m_finalName.constData()) != 0) {
        const int error = errno;
        discard();
        throwSystemError(error, "rename into place");
    }
    m_done = true;
    ::close(m_fd);
    ::close(m_folderFd);
    m_fd = m_folderFd = -1;
}

void PartialFile::discard() noexcept
{
    if (m_done)
        return;
    m_done = true;
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folderFd >= 0) {
        ::unlinkat(m_folderFd, m_name.constData(), 0);
        ::close(m_folderFd);
    }
    m_fd = m_folderFd = -1;
}

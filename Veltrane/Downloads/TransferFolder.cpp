#include "Downloads/TransferFolder.h"

#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

[[noreturn]] void throwErrno()
{
    throw std::system_error(errno > 0 ? errno : EIO, std::generic_category());
}

} // namespace

TransferFolder::TransferFolder(QString path) : m_path(QDir::cleanPath(std::move(path))) {}

QString TransferFolder::defaultPath()
{
    return QDir(Paths::caches()).filePath(QStringLiteral("Transfers"));
}

bool TransferFolder::isPartialName(const QString& name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.veltrane-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.partial$"));
    return pattern.match(name).hasMatch();
}

QString TransferFolder::filePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

int TransferFolder::openFolder(bool create) const
{
    const QByteArray path = QFile::encodeName(m_path);
    if (create && !QDir().mkpath(QFileInfo(m_path).path()))
        throw std::system_error(ENOENT, std::generic_category());
    if (create && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throwErrno();
    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        throwErrno();
    return folder;
}

TransferFolder::Partial TransferFolder::createPartial() const
{
    const FileDescriptor folder(openFolder(true));
    for (int attempt = 0;; ++attempt) {
        const QString name =
            QStringLiteral(".veltrane-%1.partial").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        const int fd = ::openat(folder.get(), QFile::encodeName(name).constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return {name, std::make_shared<FileDescriptor>(fd), 0};
        if (errno != EEXIST || attempt > 8)
            throwErrno();
    }
}

std::optional<TransferFolder::Partial> TransferFolder::openPartial(const QString& name) const
{
    if (!isPartialName(name))
        return std::nullopt;
    try {
        const FileDescriptor folder(openFolder(false));
        const QByteArray entry = QFile::encodeName(name);
        struct stat before{};
        if (::fstatat(folder.get(), entry.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        if (!S_ISREG(before.st_mode) || before.st_uid != ::getuid() || before.st_nlink != 1)
            return std::nullopt;
        auto file = std::make_shared<FileDescriptor>(
            ::openat(folder.get(), entry.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!file->isValid())
            return std::nullopt;
        struct stat opened{};
        if (::fstat(file->get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev
            || opened.st_ino != before.st_ino || opened.st_uid != ::getuid() || opened.st_nlink != 1)
            return std::nullopt;
        const int flags = ::fcntl(file->get(), F_GETFL);
        if (flags < 0 || ::fcntl(file->get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            return std::nullopt;
        return Partial{name, std::move(file), qint64(opened.st_size)};
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

void TransferFolder::remove(const QString& name) const noexcept
{
    if (!isPartialName(name))
        return;
    const FileDescriptor folder(
        ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.isValid())
        ::unlinkat(folder.get(), QFile::encodeName(name).constData(), 0);
}

int TransferFolder::removeUnreferenced(const QSet<QString>& kept) const
{
    const int folder = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return 0;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return 0;
    }
    QList<QByteArray> doomed;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (isPartialName(name) && !kept.contains(name))
            doomed.append(entry->d_name);
    }
    int removed = 0;
    for (const QByteArray& name : doomed) {
        if (::unlinkat(::dirfd(listing), name.constData(), 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

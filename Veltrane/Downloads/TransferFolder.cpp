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
#include <string>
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

bool TransferFolder::isStagingName(const QString& name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.veltrane-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.partial$"),
        QRegularExpression::CaseInsensitiveOption);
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
    if (!folder.isValid())
        return;
    // The record first: a record without its partial file is swept, never followed.
    ::unlinkat(folder.get(), QFile::encodeName(recordNameFor(name)).constData(), 0);
    ::unlinkat(folder.get(), QFile::encodeName(name).constData(), 0);
}

QString TransferFolder::recordNameFor(const QString& partialName)
{
    QString name = partialName;
    name.chop(int(std::char_traits<char>::length(".partial")));
    return name + QStringLiteral(".resume");
}

bool TransferFolder::writeRecord(const QString& partialName, const QByteArray& data) const noexcept
{
    if (!isPartialName(partialName))
        return false;
    const FileDescriptor folder(
        ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid())
        return false;
    const QByteArray record = QFile::encodeName(recordNameFor(partialName));
    const QByteArray temporary = record + ".new";
    FileDescriptor file(
        ::openat(folder.get(), temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isValid())
        return false;
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t count = ::write(file.get(), data.constData() + done, size_t(data.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            file.close();
            ::unlinkat(folder.get(), temporary.constData(), 0);
            return false;
        }
        done += count;
    }
    const bool flushed = ::fsync(file.get()) == 0;
    file.close();
    if (!flushed || ::renameat(folder.get(), temporary.constData(), folder.get(), record.constData()) != 0) {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return false;
    }
    ::fsync(folder.get());
    return true;
}

QMap<QString, QByteArray> TransferFolder::records() const
{
    QMap<QString, QByteArray> found;
    const int folder = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return found;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return found;
    }
    QStringList names;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name.endsWith(QLatin1String(".resume")))
            names.append(name);
    }
    for (const QString& name : names) {
        QString partial = name;
        partial.chop(int(std::char_traits<char>::length(".resume")));
        partial += QStringLiteral(".partial");
        if (!isPartialName(partial))
            continue;
        const FileDescriptor file(::openat(::dirfd(listing), QFile::encodeName(name).constData(),
                                           O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat status{};
        if (!file.isValid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)
            || status.st_size > 64 * 1024)
            continue;
        QByteArray data(qsizetype(status.st_size), Qt::Uninitialized);
        const ssize_t count = ::read(file.get(), data.data(), size_t(data.size()));
        if (count != ssize_t(data.size()))
            continue;
        found.insert(partial, data);
    }
    ::closedir(listing);
    return found;
}

int TransferFolder::removeUnreferenced(const QSet<QString>& kept, const QSet<QString>& busy,
                                       std::optional<qint64> notAfter) const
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
    QSet<QString> partials;
    QStringList recordNames;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (isStagingName(name))
            partials.insert(name);
        else if (name.startsWith(QLatin1String(".veltrane-")) && name.endsWith(QLatin1String(".resume")))
            recordNames.append(name);
    }
    QSet<QString> recorded;
    for (const QString& record : std::as_const(recordNames)) {
        QString partial = record;
        partial.chop(int(std::char_traits<char>::length(".resume")));
        partial += QStringLiteral(".partial");
        if (partials.contains(partial))
            recorded.insert(partial);
        else
            doomed.append(QFile::encodeName(record)); // its partial file is gone
    }
    int removed = 0;
    for (const QString& name : std::as_const(partials)) {
        if (kept.contains(name) || busy.contains(name) || recorded.contains(name))
            continue;
        struct stat status{};
        const QByteArray entry = QFile::encodeName(name);
        if (::fstatat(::dirfd(listing), entry.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(status.st_mode))
            continue;
        if (notAfter && qint64(status.st_mtim.tv_sec) >= *notAfter)
            continue;
        if (::unlinkat(::dirfd(listing), entry.constData(), 0) == 0)
            ++removed;
    }
    for (const QByteArray& name : std::as_const(doomed))
        ::unlinkat(::dirfd(listing), name.constData(), 0);
    ::closedir(listing);
    return removed;
}

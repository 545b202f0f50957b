/*
 * Chooses a file name from a download address and moves a finished image into a folder without
 * overwriting anything there. The address's last path component either passes a whitelist or gives
 * way to a fixed name; the move then tries numbered variants until one is free. Collisions are
 * found by the rename itself, not by an existence check beforehand, which would leave a gap for
 * another file to appear.
 */
#include "Update/UpdateImagePlacement.h"

#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The whitelist holds no slash, so an accepted name stays a single component inside the target
// folder.
bool isSafeName(const QString& name)
{
    static const QString allowed = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-_");
    if (name.isEmpty() || name.contains(QStringLiteral("..")) || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (!allowed.contains(c))
            return false;
    }
    const QString lower = name.toLower();
    return (lower.endsWith(QStringLiteral(".dmg"))
            || lower.endsWith(QLatin1String(UpdateImagePlacement::imageArchiveExtension)))
        && name.toUtf8().size() < 256;
}

// Renames without ever replacing: EEXIST when `target` exists. Falls back to link and
// unlink where the file system has no such rename.
int renameNoReplace(const QByteArray& source, const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two errors are taken to mean that a no-replace rename is unavailable; others, EEXIST
    // among them, go to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // link also fails with EEXIST on a taken name, so the fallback keeps the no-replace rule.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

} // namespace

QString UpdateImagePlacement::fileName(const QUrl& downloadURL)
{
    const QString name = downloadURL.fileName(QUrl::FullyDecoded);
    return isSafeName(name) ? name : QString::fromLatin1(fallbackName);
}

QString UpdateImagePlacement::defaultDownloadsFolder()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return location.isEmpty() ? Paths::home() + QStringLiteral("/Downloads") : location;
}

QString UpdateImagePlacement::place(const QString& source, const QString& folder, const QString& name)
{
    if (!QDir().mkpath(folder))
        throw std::system_error(EACCES, std::generic_category());
    // The archive's double extension stays whole: "Veltrane 2.tar.xz".
    const qsizetype archive = name.size() - qsizetype(qstrlen(imageArchiveExtension));
    // "Veltrane.tar.xz" has 15 characters, so it splits at 15 - 7 = 8 into "Veltrane" and
    // "tar.xz"; splitting at the last dot would number it "Veltrane.tar 2.xz".
    const qsizetype dot = name.toLower().endsWith(QLatin1String(imageArchiveExtension)) && archive > 0
        ? archive
        : name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    const QDir directory(folder);
    const QByteArray from = QFile::encodeName(source);
    for (qint64 counter = 1;; ++counter) {
        QString candidate = name;
        if (counter > 1) {
            candidate = base + QLatin1Char(' ') + QString::number(counter);
            if (!extension.isEmpty())
                candidate += QLatin1Char('.') + extension;
        }
        const QString path = directory.filePath(candidate);
        const int error = renameNoReplace(from, QFile::encodeName(path));
        if (error == 0)
            return path;
        // A taken name leads to the next number; any other error would repeat for each candidate,
        // so it ends the loop.
        if (error != EEXIST)
            throw std::system_error(error, std::generic_category());
    }
}

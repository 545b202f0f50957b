/*
 * Resolves a path one component at a time, moving names from a pending list to a resolved one.
 * When the newest resolved name is a link, its target's components go to the front of the pending
 * list, so links inside targets are resolved by the same loop.
 */
#include "Platform/SymlinkResolution.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <climits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int maximumHops = 40; // the system's own limit (ELOOP)

QString joined(const QStringList& components)
{
    return QLatin1Char('/') + components.join(QLatin1Char('/'));
}

// The target of the link at `path`, or nothing when it is not a link.
std::optional<QString> linkTarget(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info{};
    if (::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::nullopt;
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(native.constData(), buffer, sizeof buffer);
    // readlink adds no terminator and cuts silently, so a completely filled buffer may be
    // truncated and counts as no link.
    if (length <= 0 || size_t(length) >= sizeof buffer)
        return std::nullopt;
    return QFile::decodeName(QByteArray(buffer, length));
}

} // namespace

QString resolvingSymlinks(const QString& path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    QStringList pending = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList resolved; // free of links, "." and ".."
    int hops = 0;
    while (!pending.isEmpty()) {
        const QString component = pending.takeFirst();
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            if (!resolved.isEmpty())
                resolved.removeLast();
            continue;
        }
        resolved.append(component);
        const std::optional<QString> target = linkTarget(joined(resolved));
        // A missing component also ends up here and stays as it is.
        if (!target)
            continue;
        if (++hops > maximumHops) {
            resolved.append(pending);
            return QDir::cleanPath(joined(resolved));
        }
        // A relative target starts from the link's own folder: with /a/l pointing to ../b,
        // resolved becomes [a], pending starts with "..", "b", and the result is /b.
        resolved.removeLast();
        if (target->startsWith(QLatin1Char('/')))
            resolved.clear();
        pending = target->split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return joined(resolved);
}

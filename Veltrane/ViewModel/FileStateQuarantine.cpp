/*
 * Renames the existing files of a fixed list to stamped names beside them and returns the new
 * paths. A failed rename throws at once, and files moved before it keep their new names.
 */
#include "ViewModel/FileStateQuarantine.h"

#include "Model/FileOperationError.h"

#include <QFile>
#include <QFileInfo>

FileStateQuarantine::FileStateQuarantine(QStringList paths) : m_paths(std::move(paths)) {}

QStringList FileStateQuarantine::setAside(const QString& stamp)
{
    QStringList moved;
    for (const QString& path : m_paths) {
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, so links are tested separately
        // and moved too.
        if (!info.exists() && !info.isSymLink())
            continue;
        const QString base = path + QStringLiteral(".unreadable-") + stamp;
        QString target = base;
        // If the stamped name is taken, -2 is tried next, then -3.
        for (int attempt = 2; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++attempt)
            target = base + QLatin1Char('-') + QString::number(attempt);
        // QFile::rename refuses an existing target, so a file that appeared meanwhile is
        // never replaced.
        QFile file(path);
        if (!file.rename(target))
            throw FileOperationError(
                path, QStringLiteral("cannot set the unreadable file aside: %1").arg(file.errorString()));
        moved.append(target);
    }
    return moved;
}

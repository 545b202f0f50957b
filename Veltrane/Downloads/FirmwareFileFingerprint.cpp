/*
 * Takes the fingerprint from a single lstat, so its five values come from one call, and gives
 * nothing rather than a partly filled one.
 */
#include "Downloads/FirmwareFileFingerprint.h"

#include <QFile>

#include <sys/stat.h>

std::optional<FirmwareFileFingerprint> FirmwareFileFingerprint::ofFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat status{};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FirmwareFileFingerprint{qint64(status.st_size), qint64(status.st_mtim.tv_sec),
                                   qint64(status.st_mtim.tv_nsec), quint64(status.st_dev), quint64(status.st_ino)};
}

/*
 * Asks statvfs for the space left on the volume that holds a path and converts the answer to
 * bytes.
 */
#include "Model/VolumeCapacity.h"

#include <QByteArray>
#include <QFile>

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace VolumeCapacity {

std::optional<qint64> volumeAvailableCapacity(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QString folder = path;
    // The file itself need not exist yet, so its folder is queried: "/data/a.ipsw" becomes
    // "/data/", and "a.ipsw" becomes ".".
    if (!folder.endsWith(u'/')) {
        const qsizetype slash = folder.lastIndexOf(u'/');
        folder = slash < 0 ? QStringLiteral(".") : folder.left(slash + 1);
    }
    const QByteArray native = QFile::encodeName(folder);
    struct statvfs info{};
    int result = 0;
    do {
        result = ::statvfs(native.constData(), &info);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return std::nullopt;
    // Space available to an unprivileged user, as the platform's "important usage" figure.
    const unsigned long long blocks = info.f_bavail;
    const unsigned long long blockSize = info.f_frsize ? info.f_frsize : info.f_bsize;
    // Dividing the limit tests for overflow without causing it; a larger product is capped at the
    // greatest qint64.
    if (blockSize != 0 && blocks > static_cast<unsigned long long>(std::numeric_limits<qint64>::max()) / blockSize)
        return std::numeric_limits<qint64>::max();
    return qint64(blocks * blockSize);
}

} // namespace VolumeCapacity

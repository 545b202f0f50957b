#include "Downloads/VolumeCapability.h"

#include "Downloads/MountTable.h"

#include <QFile>
#include <QStorageInfo>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifndef EXFAT_SUPER_MAGIC
#define EXFAT_SUPER_MAGIC 0x2011BAB0
#endif

namespace {

// The path an open descriptor names now, symbolic links resolved.
QString pathOfDescriptor(int fd)
{
    const QString link = QStringLiteral("/proc/self/fd/%1").arg(fd);
    return QFile::symLinkTarget(link);
}

QString nameForMagic(qint64 magic)
{
    switch (quint32(magic)) {
    case EXT4_SUPER_MAGIC: return QStringLiteral("ext4");
    case BTRFS_SUPER_MAGIC: return QStringLiteral("btrfs");
    case XFS_SUPER_MAGIC: return QStringLiteral("xfs");
    case TMPFS_MAGIC: return QStringLiteral("tmpfs");
    case EXFAT_SUPER_MAGIC: return QStringLiteral("exfat");
    case OVERLAYFS_SUPER_MAGIC: return QStringLiteral("overlay");
    case NFS_SUPER_MAGIC: return QStringLiteral("nfs");
    case 0x5346544e: return QStringLiteral("ntfs");
    default: return QStringLiteral("0x%1").arg(quint32(magic), 0, 16);
    }
}

} // namespace

QString VolumeCapability::folderOf(const QString& path)
{
    if (path.endsWith(QLatin1Char('/')))
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString VolumeCapability::filesystemTypeName(qint64 statfsMagic, const QString& mountTableType)
{
    const QString lower = mountTableType.toLower();
    if (quint32(statfsMagic) == MSDOS_SUPER_MAGIC || lower == QLatin1String("vfat") || lower == QLatin1String("msdos"))
        return QStringLiteral("msdos");
    if (!lower.isEmpty())
        return lower;
    return nameForMagic(statfsMagic);
}

std::optional<qint64> VolumeCapability::maximumFileSizeFor(const QString& filesystemType)
{
    if (filesystemType.toLower() == QLatin1String("msdos"))
        return fatMaximumFileSize;
    return std::nullopt;
}

std::optional<VolumeCapability> VolumeCapability::probe(const QString& path)
{
    // An empty path names no folder; it must not stand for the working folder.
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray folder = QFile::encodeName(folderOf(path));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct statfs fs{};
    struct stat st{};
    if (::fstatfs(fd, &fs) != 0 || ::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const QString canonical = pathOfDescriptor(fd);
    ::close(fd);

    std::optional<MountTable::Entry> mount;
    if (!canonical.isEmpty())
        mount = MountTable::current().entryFor(major(st.st_dev), minor(st.st_dev), canonical);

    VolumeCapability capability;
    capability.filesystemType = filesystemTypeName(qint64(fs.f_type), mount ? mount->filesystemType : QString());
    capability.isReadOnly = (fs.f_flags & ST_RDONLY) != 0;
    if (mount) {
        capability.mountPoint = mount->mountPoint;
    } else {
        const QStorageInfo storage(QFile::decodeName(folder));
        capability.mountPoint = storage.isValid() ? storage.rootPath() : QString();
    }
    capability.maximumFileSize = maximumFileSizeFor(capability.filesystemType);
    return capability;
}

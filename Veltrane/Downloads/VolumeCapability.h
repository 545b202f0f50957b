#pragma once

#include <QString>

#include <optional>

// What the file system of a folder allows.
struct VolumeCapability
{
    QString filesystemType; // lower-cased type name; "msdos" for every FAT volume
    bool isReadOnly = false;
    QString mountPoint;
    std::optional<qint64> maximumFileSize; // only FAT has one we know of

    // The largest file a FAT volume holds: 4 GiB minus one byte.
    static constexpr qint64 fatMaximumFileSize = 4294967295LL;

    // The capability of the volume that holds `path`: the path itself when it ends with
    // "/" (it names a folder), otherwise its parent folder. The folder is opened (following
    // symbolic links) and examined with fstatfs; its mount point and type name come from
    // the process's mount table. Nothing when the path is empty or the folder cannot be
    // opened or examined.
    static std::optional<VolumeCapability> probe(const QString& path);

    // The folder a path stands for under the rule above.
    static QString folderOf(const QString& path);

    // The type name reported for a file system: "msdos" for FAT (by its statfs magic, or
    // the kernel's "vfat"/"msdos" names), otherwise the mount table's name lower-cased, or
    // a name derived from the magic number when the mount table has none.
    static QString filesystemTypeName(qint64 statfsMagic, const QString& mountTableType);
    // 4,294,967,295 for "msdos", nothing for every other type.
    static std::optional<qint64> maximumFileSizeFor(const QString& filesystemType);

    friend bool operator==(const VolumeCapability&, const VolumeCapability&) = default;
};

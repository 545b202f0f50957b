#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The mounts of this process as /proc/self/mountinfo lists them: where each file system
// is mounted, its device number and its type name. Used to name the mount point and the
// type of the volume that holds a folder.
class MountTable
{
public:
    struct Entry
    {
        quint32 major = 0;
        quint32 minor = 0;
        QString mountPoint;     // escapes (\040 and the like) decoded
        QString filesystemType; // as the kernel names it: "ext4", "vfat", "tmpfs", ...
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Parses the text of a mountinfo file; lines that do not have its shape are skipped.
    static MountTable parse(const QByteArray& mountinfo);
    // The table of the running process (empty when /proc is not readable).
    static MountTable current();

    const QList<Entry>& entries() const { return m_entries; }

    // The mount that holds `canonicalPath` (an absolute path without symbolic links): among
    // the mounts whose mount point is the path or one of its parent folders, the deepest one
    // of the given device; when no mount of that device qualifies, the deepest of any device.
    // Later entries win ties, as later mounts hide earlier ones.
    std::optional<Entry> entryFor(quint32 major, quint32 minor, const QString& canonicalPath) const;

private:
    QList<Entry> m_entries;
};

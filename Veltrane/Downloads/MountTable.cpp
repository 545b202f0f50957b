/*
 * Turns mountinfo text into entries, one per well-formed line and in file order, and finds the
 * entry that holds a path. The lookup relies on that order: of two mounts on the same folder, the
 * later one wins.
 */
#include "Downloads/MountTable.h"

#include <QFile>

namespace {

// mountinfo writes space, tab, line feed and backslash in paths as \ooo octal escapes.
QString decodeField(const QByteArray& field)
{
    // Collected as bytes and read as UTF-8 only at the end, so characters of several bytes stay
    // whole.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // Three characters must follow the backslash. "\040" gives the digits 040, octal for 32, a
        // space; anything that is not three octal digits is copied as it stands.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = true;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromUtf8(out);
}

// A plain prefix is not enough: "/mnt/a" begins "/mnt/ab" but does not hold it, so the next
// character must be a slash. The root is handled apart because it already ends in one.
bool isSameOrParent(const QString& mountPoint, const QString& path)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    if (!path.startsWith(mountPoint))
        return false;
    return path.size() == mountPoint.size() || path.at(mountPoint.size()) == QLatin1Char('/');
}

} // namespace

MountTable MountTable::parse(const QByteArray& mountinfo)
{
    MountTable table;
    for (const QByteArray& line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super
        const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
        // The number of optional fields varies, so the type is found from the separator. In "36 35
        // 98:0 / /mnt rw - ext4 /dev/sda rw" it is at index 6 and the type at 7. Searching from 6
        // keeps a lone "-" in an earlier field from being taken for it. The empty piece after the
        // last line feed is dropped here too.
        if (fields.size() < 7 || separator < 0 || separator + 1 >= fields.size())
            continue;
        const QList<QByteArray> device = fields.at(2).split(':');
        if (device.size() != 2)
            continue;
        bool majorOk = false;
        bool minorOk = false;
        Entry entry;
        entry.major = device.at(0).toUInt(&majorOk);
        entry.minor = device.at(1).toUInt(&minorOk);
        if (!majorOk || !minorOk)
            continue;
        entry.mountPoint = decodeField(fields.at(4));
        entry.filesystemType = decodeField(fields.at(separator + 1));
        if (!entry.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        table.m_entries.append(entry);
    }
    return table;
}

MountTable MountTable::current()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Files under /proc report a size of 0, so the text is read to its end and not by size.
    return parse(file.readAll());
}

std::optional<MountTable::Entry> MountTable::entryFor(quint32 major, quint32 minor, const QString& canonicalPath) const
{
    const Entry* sameDevice = nullptr;
    const Entry* anyDevice = nullptr;
    for (const Entry& entry : m_entries) {
        if (!isSameOrParent(entry.mountPoint, canonicalPath))
            continue;
        // Every candidate is a prefix of the same path, so the longer mount point is the deeper
        // one; with "/" and "/home", "/home/u" gets "/home".
        if (!anyDevice || entry.mountPoint.size() >= anyDevice->mountPoint.size())
            anyDevice = &entry;
        if (entry.major == major && entry.minor == minor
            && (!sameDevice || entry.mountPoint.size() >= sameDevice->mountPoint.size()))
            sameDevice = &entry;
    }
    if (sameDevice)
        return *sameDevice;
    // Reached when no mount above the path has the given device number, as can happen with btrfs
    // subvolumes.
    if (anyDevice)
        return *anyDevice;
    return std::nullopt;
}

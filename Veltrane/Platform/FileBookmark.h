#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What stands in for a bookmark to a file or folder: its absolute path, with the device
// and inode it had when the bookmark was made. Stored as bytes (a small JSON object) in
// the user defaults. A bookmark resolves while something exists at its path; when that is
// no longer the same item (another device or inode) the resolution is stale but still
// usable, as a platform bookmark would be.
struct FileBookmark
{
    QString path;
    quint64 device = 0;
    quint64 inode = 0;

    // The bookmark of the item at `path` (made absolute, clean, links resolved). Throws
    // std::system_error when nothing can be read there.
    static FileBookmark create(const QString& path);

    QByteArray data() const;
    // The bookmark stored in `data`, or nothing when the bytes are not one.
    static std::optional<FileBookmark> fromData(const QByteArray& data);

    struct Resolution
    {
        QString path;
        bool isStale = false;
    };
    // Nothing when no item exists at the path any more.
    std::optional<Resolution> resolve() const;

    friend bool operator==(const FileBookmark&, const FileBookmark&) = default;
};

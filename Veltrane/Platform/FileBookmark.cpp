/*
 * Remembers a file by path, device and inode, and later tells whether the same item is still
 * there. create() takes the two numbers from stat, data() and fromData() carry them through JSON,
 * and resolve() runs stat again and compares. Bytes that do not decode give no bookmark instead of
 * an exception, while create() does throw.
 */
#include "Platform/FileBookmark.h"

#include "Support/Json/DecodingError.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace {

// Device and inode numbers are kept as decimal text: they may exceed what a JSON number
// holds exactly.
std::optional<quint64> parseNumber(const QString& text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

FileBookmark FileBookmark::create(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // This is empty when the item does not exist or a link dangles. The absolute path then goes to
    // stat, whose failure supplies the errno for the exception.
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    const QString target = canonical.isEmpty() ? absolute : canonical;
    struct stat info{};
    if (::stat(QFile::encodeName(target).constData(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), "bookmark");
    return {target, quint64(info.st_dev), quint64(info.st_ino)};
}

QByteArray FileBookmark::data() const
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), path);
    object.insert(QStringLiteral("device"), QString::number(device));
    object.insert(QStringLiteral("inode"), QString::number(inode));
    return Json::writeCompact(object);
}

std::optional<FileBookmark> FileBookmark::fromData(const QByteArray& data)
{
    try {
        const Json::JsonReader reader = Json::JsonReader::parse(data);
        FileBookmark bookmark;
        bookmark.path = reader.at("path").string();
        const auto device = parseNumber(reader.at("device").string());
        const auto inode = parseNumber(reader.at("inode").string());
        // A relative path is refused because it would resolve against whatever the working
        // directory is at that time.
        if (!device || !inode || !QDir::isAbsolutePath(bookmark.path))
            return std::nullopt;
        bookmark.device = *device;
        bookmark.inode = *inode;
        return bookmark;
    } catch (const Json::DecodingError&) {
        return std::nullopt;
    }
}

std::optional<FileBookmark::Resolution> FileBookmark::resolve() const
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Either number differing makes it stale. A file saved by renaming a new one over it may go
    // from inode 41 to 57: the path is still returned, marked stale.
    return Resolution{path, quint64(info.st_dev) != device || quint64(info.st_ino) != inode};
}

#include "Catalogue/CatalogSnapshotCache.h"

#include "Catalogue/CatalogSnapshotWriteError.h"
#include "Platform/AtomicFileWriter.h"
#include "Platform/Paths.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

std::optional<QString> CatalogSnapshotCache::defaultPath()
{
    const QString caches = Paths::caches();
    if (caches.isEmpty())
        return std::nullopt;
    return caches + QStringLiteral("/catalog-v1.json");
}

AtomicFileWriter CatalogSnapshotCache::fileWriter()
{
    // A cache: losing the newest copy to a power cut costs a reload, not data.
    return AtomicFileWriter(0644, AtomicFileWriter::Durability::renameOnly);
}

void CatalogSnapshotCache::save(const CatalogSnapshot& snapshot, const QString& path)
{
    save(snapshot, path, fileWriter());
}

void CatalogSnapshotCache::save(const CatalogSnapshot& snapshot, const QString& path, const AtomicFileWriter& writer)
{
    const QByteArray bytes = Json::writeCompact(snapshot.toJson());
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw CatalogSnapshotWriteError(path, QStringLiteral("cannot create the folder %1").arg(folder));
    QString reason;
    if (!writer.write(path, bytes, &reason))
        throw CatalogSnapshotWriteError(path, reason);
}

std::optional<QByteArray> CatalogSnapshotCache::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QFileInfo info(file);
    if (!info.isFile())
        return std::nullopt;
    const qint64 size = file.size();
    if (size < 0 || size > maximumFileSize)
        return std::nullopt;
    // Memory for the size asked, and one byte more to notice a file that grew since: a
    // read of the whole limit would reserve it whatever the file holds.
    const QByteArray bytes = file.read(size + 1);
    if (bytes.size() > size || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<CatalogSnapshot> CatalogSnapshotCache::load(const QString& path)
{
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    try {
        CatalogSnapshot snapshot = CatalogSnapshot::fromJson(Json::JsonReader::parse(*bytes));
        if (snapshot.formatVersion != CatalogSnapshot::currentFormatVersion
            || snapshot.devices.size() > maximumDeviceCount || snapshot.entries.size() > maximumEntryCount)
            return std::nullopt;
        return snapshot;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

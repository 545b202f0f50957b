#include "Catalogue/CatalogSnapshotCache.h"

#include "Model/FileOperationError.h"
#include "Platform/AtomicFileWriter.h"
#include "Platform/Paths.h"
#include "Support/Json/JsonObjectStream.h"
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
        throw FileOperationError(path, QStringLiteral("cannot create the folder %1").arg(folder));
    QString reason;
    if (!writer.write(path, bytes, &reason))
        throw FileOperationError(path, reason);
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

namespace {

bool withinLimits(const CatalogSnapshot& snapshot)
{
    return snapshot.formatVersion == CatalogSnapshot::currentFormatVersion
        && snapshot.devices.size() <= CatalogSnapshotCache::maximumDeviceCount
        && snapshot.entries.size() <= CatalogSnapshotCache::maximumEntryCount;
}

// Thrown from inside a piecewise read once the entries pass their limit, so no more are built.
struct TooManyEntries : std::exception
{};

// The snapshot read in pieces (the file, a tree of it and the records are never in memory
// together): the outer none when the text is one the piecewise reader leaves to the
// whole-file read, else the load's result.
std::optional<std::optional<CatalogSnapshot>> loadInPieces(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::optional<CatalogSnapshot>();
    const QFileInfo info(file);
    const qint64 size = file.size();
    if (!info.isFile() || size < 0 || size > CatalogSnapshotCache::maximumFileSize)
        return std::optional<CatalogSnapshot>();
    try {
        FirmwareCatalog::Entries entries;
        const std::optional<Json::JsonReader> rest = Json::JsonObjectStream::read(
            file, u"entries", [&entries](const QString& key, const Json::JsonReader& value) {
                entries.insert(key, FirmwareCatalog::Entry::fromJson(value));
                if (entries.size() > CatalogSnapshotCache::maximumEntryCount)
                    throw TooManyEntries();
            });
        if (!rest)
            return std::nullopt;
        if (file.pos() > size) // it grew while read: past what was judged
            return std::optional<CatalogSnapshot>();
        CatalogSnapshot snapshot = CatalogSnapshot::fromJson(*rest, std::move(entries));
        if (!withinLimits(snapshot))
            return std::optional<CatalogSnapshot>();
        return std::optional<CatalogSnapshot>(std::move(snapshot));
    } catch (const std::exception&) {
        return std::optional<CatalogSnapshot>();
    }
}

} // namespace

std::optional<CatalogSnapshot> CatalogSnapshotCache::load(const QString& path)
{
    if (std::optional<std::optional<CatalogSnapshot>> loaded = loadInPieces(path))
        return std::move(*loaded);
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    try {
        CatalogSnapshot snapshot = CatalogSnapshot::fromJson(Json::JsonReader::parse(*bytes));
        if (!withinLimits(snapshot))
            return std::nullopt;
        return snapshot;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

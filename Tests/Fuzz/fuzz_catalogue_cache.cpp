// The catalogue snapshot file through its cache, as the application loads it at start:
// any file loads as a snapshot or as nothing, never fails. The cache reads the file in
// pieces (its entries one by one); what it loads is what the whole file decodes to, and it
// refuses what the whole file does not decode to. A loaded snapshot saves and loads back
// as the same snapshot. Loading never changes the file, and nothing else is left in its
// folder.

#include "FuzzInput.h"

#include "Catalogue/CatalogSnapshotCache.h"
#include "Support/Json/JsonReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// What the whole file decodes to, with the cache's own limits.
std::optional<CatalogSnapshot> decodedWhole(const QByteArray& bytes)
{
    try {
        CatalogSnapshot snapshot = CatalogSnapshot::fromJson(Json::JsonReader::parse(bytes));
        if (snapshot.formatVersion != CatalogSnapshot::currentFormatVersion
            || snapshot.devices.size() > CatalogSnapshotCache::maximumDeviceCount
            || snapshot.entries.size() > CatalogSnapshotCache::maximumEntryCount)
            return std::nullopt;
        return snapshot;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("catalog-v1.json"));
    const QByteArray bytes = FuzzInput::bytes(data, size);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            FuzzInput::fail("cannot write the scratch file");
    }
    const std::optional<CatalogSnapshot> loaded = CatalogSnapshotCache::load(path);
    FuzzInput::require(CatalogSnapshotCache::readFile(path) == bytes, "loading changed the file");
    FuzzInput::require(loaded == decodedWhole(bytes), "read in pieces, the file loads otherwise", bytes);
    if (loaded) {
        const QString saved = folder.filePath(QStringLiteral("saved/catalog-v1.json"));
        try {
            CatalogSnapshotCache::save(*loaded, saved);
        } catch (const std::exception& error) {
            FuzzInput::fail("a loaded snapshot does not save", error.what());
        }
        FuzzInput::require(CatalogSnapshotCache::load(saved) == loaded, "a saved snapshot loads otherwise", bytes);
        FuzzInput::require(QDir(folder.filePath(QStringLiteral("saved")))
                                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                               == QStringList{QStringLiteral("catalog-v1.json")},
                           "a save leaves other files behind");
        QFile::remove(saved);
    }
    FuzzInput::require(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden)
                           == QStringList{QStringLiteral("catalog-v1.json")},
                       "loading leaves other files behind");
    return 0;
}

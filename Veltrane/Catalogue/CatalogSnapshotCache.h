#pragma once

#include "Catalogue/CatalogSnapshot.h"
#include "Platform/AtomicFileWriter.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The on-disk home of the catalogue snapshot, "catalog-v1.json" in the application's caches
// folder. It is a cache: a file that is missing, unreadable, too large, not JSON, of
// another format version or over the count limits loads as nothing and is left where it
// is; a save replaces the file whole and atomically. Stateless; any thread.
class CatalogSnapshotCache
{
public:
    static constexpr qint64 maximumFileSize = 134'217'728; // bytes; a larger file is not read
    static constexpr qsizetype maximumDeviceCount = 10'000;
    static constexpr qsizetype maximumEntryCount = 10'000;

    // <caches>/catalog-v1.json (Paths::caches()); none when there is no caches folder.
    static std::optional<QString> defaultPath();

    // Writes the snapshot (compact JSON) to `path`, creating missing folders. Throws
    // Json::EncodingError (nothing written) or FileOperationError.
    static void save(const CatalogSnapshot& snapshot, const QString& path);
    // The same through `writer` (the file's writer: mode 0644, not forced to disk).
    static void save(const CatalogSnapshot& snapshot, const QString& path, const AtomicFileWriter& writer);
    static AtomicFileWriter fileWriter();

    // The snapshot at `path`, or none for any problem; never throws.
    static std::optional<CatalogSnapshot> load(const QString& path);
    // The bytes of the regular file at `path` when it holds at most maximumFileSize bytes
    // (else none), with memory reserved for the file's own size; never throws.
    static std::optional<QByteArray> readFile(const QString& path);
};

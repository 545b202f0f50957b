/*
 * Selects library records by search text and by filter, both of which must accept a record. The
 * selection is made on indices, and the record version only turns those indices into a list. The
 * search is tested first, so a record that fails it never reaches the filter.
 */
#include "Library/LibraryFilter.h"

#include "Library/LibraryFamily.h"
#include "Library/LibraryRecordLabels.h"

#include <QStringMatcher>

namespace {

// The matcher folds the search text's case and builds its skip table once for the list.
bool matchesSearch(const LocalFirmwareRecord& record, const QStringMatcher& text)
{
    return text.indexIn(record.fileName) >= 0 || text.indexIn(LibraryRecordLabels::displayName(record)) >= 0
        || text.indexIn(LibraryRecordLabels::combinedLabel(record)) >= 0;
}

bool passes(const LocalFirmwareRecord& record, const LibraryFilter& filter, const QSet<QString>& updatableIdentifiers,
            const QSet<QString>& unsignedFileNames)
{
    switch (filter.kind()) {
    case LibraryFilter::Kind::all: return true;
    // A record without a family holds an empty optional, which equals no name, not even an empty
    // one.
    case LibraryFilter::Kind::family: return libraryFamily(record) == filter.familyName();
    case LibraryFilter::Kind::updatable:
        // Tests that the identifier is present before it is dereferenced.
        return record.deviceIdentifier && updatableIdentifiers.contains(*record.deviceIdentifier);
    case LibraryFilter::Kind::unsignedFirmware: return unsignedFileNames.contains(record.fileName);
    }
    return false;
}

} // namespace

QList<qsizetype> filteredLibraryRecordIndices(const QList<LocalFirmwareRecord>& records, const QString& search,
                                              const LibraryFilter& filter, const QSet<QString>& updatableIdentifiers,
                                              const QSet<QString>& unsignedFileNames)
{
    // Blank input becomes empty here, and the loop then skips the matcher altogether.
    const QString text = search.trimmed();
    const QStringMatcher matcher(text, Qt::CaseInsensitive);
    QList<qsizetype> kept;
    kept.reserve(records.size());
    // Walks upwards and appends each index at most once, so the result is strictly ascending.
    // Callers that rely on the order of `records` can keep relying on it.
    for (qsizetype i = 0; i < records.size(); ++i) {
        const LocalFirmwareRecord& record = records.at(i);
        if (!text.isEmpty() && !matchesSearch(record, matcher))
            continue;
        if (passes(record, filter, updatableIdentifiers, unsignedFileNames))
            kept.append(i);
    }
    return kept;
}

QList<LocalFirmwareRecord> filterLibraryRecords(const QList<LocalFirmwareRecord>& records, const QString& search,
                                                const LibraryFilter& filter, const QSet<QString>& updatableIdentifiers,
                                                const QSet<QString>& unsignedFileNames)
{
    const QList<qsizetype> kept =
        filteredLibraryRecordIndices(records, search, filter, updatableIdentifiers, unsignedFileNames);
    // Everything passed (no search, no filter): the same list, shared instead of copied.
    if (kept.size() == records.size())
        return records;
    QList<LocalFirmwareRecord> matching;
    matching.reserve(kept.size());
    // The indices come from this same list, so each one is in range.
    for (const qsizetype i : kept)
        matching.append(records.at(i));
    return matching;
}

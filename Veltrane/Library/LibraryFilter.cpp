#include "Library/LibraryFilter.h"

#include "Library/LibraryFamily.h"
#include "Library/LibraryRecordLabels.h"

namespace {

bool matchesSearch(const LocalFirmwareRecord& record, QStringView text)
{
    return record.fileName.contains(text, Qt::CaseInsensitive)
        || LibraryRecordLabels::displayName(record).contains(text, Qt::CaseInsensitive)
        || LibraryRecordLabels::combinedLabel(record).contains(text, Qt::CaseInsensitive);
}

bool passes(const LocalFirmwareRecord& record, const LibraryFilter& filter, const QSet<QString>& updatableIdentifiers,
            const QSet<QString>& unsignedFileNames)
{
    switch (filter.kind()) {
    case LibraryFilter::Kind::all: return true;
    case LibraryFilter::Kind::family: return libraryFamily(record) == filter.familyName();
    case LibraryFilter::Kind::updatable:
        return record.deviceIdentifier && updatableIdentifiers.contains(*record.deviceIdentifier);
    case LibraryFilter::Kind::unsignedFirmware: return unsignedFileNames.contains(record.fileName);
    }
    return false;
}

} // namespace

QList<LocalFirmwareRecord> filterLibraryRecords(const QList<LocalFirmwareRecord>& records, const QString& search,
                                                const LibraryFilter& filter, const QSet<QString>& updatableIdentifiers,
                                                const QSet<QString>& unsignedFileNames)
{
    const QString text = search.trimmed();
    QList<LocalFirmwareRecord> matching;
    for (const LocalFirmwareRecord& record : records) {
        if (!text.isEmpty() && !matchesSearch(record, text))
            continue;
        if (passes(record, filter, updatableIdentifiers, unsignedFileNames))
            matching.append(record);
    }
    return matching;
}

#include "Library/LibraryRecordOrder.h"

#include "Library/LibraryCollation.h"
#include "Library/LibraryRecordLabels.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

// The distant past for a record without a date. A date that is not a finite number would
// break the sort's ordering, so it counts as missing too.
double dateValue(const LocalFirmwareRecord& record)
{
    if (record.modifiedAt && std::isfinite(record.modifiedAt->secondsSinceReferenceDate))
        return record.modifiedAt->secondsSinceReferenceDate;
    return -std::numeric_limits<double>::infinity();
}

// -1, 0 or 1 as `a` is below, equal to or above `b`.
template<typename T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The primary comparison, for the ascending direction.
int comparePrimary(const LocalFirmwareRecord& a, const LocalFirmwareRecord& b, LibrarySortKey key,
                   const QCollator& collator)
{
    switch (key) {
    case LibrarySortKey::date: return threeWay(dateValue(a), dateValue(b));
    case LibrarySortKey::name:
        return collator.compare(LibraryRecordLabels::displayName(a), LibraryRecordLabels::displayName(b));
    case LibrarySortKey::size: return threeWay(a.fileSize, b.fileSize);
    }
    return 0;
}

// What one record is sorted by, computed once.
struct SortEntry
{
    qsizetype index = 0;
    double date = 0;
    qint64 size = 0;
    std::optional<QCollatorSortKey> name;
    QCollatorSortKey fileName;
};

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

bool libraryRecordPrecedes(const LocalFirmwareRecord& a, const LocalFirmwareRecord& b, LibrarySortKey key,
                           bool ascending)
{
    const QCollator& collator = LibraryCollation::collator();
    const int primary = comparePrimary(a, b, key, collator);
    if (primary != 0)
        return ascending ? primary < 0 : primary > 0;
    return collator.compare(a.fileName, b.fileName) < 0;
}

QList<LocalFirmwareRecord> sortedLibraryRecords(const QList<LocalFirmwareRecord>& records, LibrarySortKey key,
                                                bool ascending)
{
    const QCollator& collator = LibraryCollation::collator();
    std::vector<SortEntry> entries;
    entries.reserve(size_t(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i) {
        const LocalFirmwareRecord& record = records.at(i);
        SortEntry entry{i, dateValue(record), record.fileSize, std::nullopt, collator.sortKey(record.fileName)};
        if (key == LibrarySortKey::name)
            entry.name = collator.sortKey(LibraryRecordLabels::displayName(record));
        entries.push_back(std::move(entry));
    }
    std::stable_sort(entries.begin(), entries.end(), [key, ascending](const SortEntry& a, const SortEntry& b) {
        int primary = 0;
        switch (key) {
        case LibrarySortKey::date: primary = threeWay(a.date, b.date); break;
        case LibrarySortKey::name: primary = sign(a.name->compare(*b.name)); break;
        case LibrarySortKey::size: primary = threeWay(a.size, b.size); break;
        }
        if (primary != 0)
            return ascending ? primary < 0 : primary > 0;
        return a.fileName.compare(b.fileName) < 0;
    });
    QList<LocalFirmwareRecord> sorted;
    sorted.reserve(records.size());
    for (const SortEntry& entry : entries)
        sorted.append(records.at(entry.index));
    return sorted;
}

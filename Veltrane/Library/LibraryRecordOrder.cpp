/*
 * Orders library records by date, display name or size, with the file name settling ties. The list
 * sorts reduce each record to a small entry of plain numbers, sort the entries and copy the
 * records only at the end. Display names become integer ranks first, so the sort itself compares
 * no text. One sort takes any list and orders its ties by file name; another expects its input in
 * file name order already and gets the same tie order from stability alone.
 */
#include "Library/LibraryRecordOrder.h"

#include "Library/LibraryCollation.h"
#include "Library/LibraryRecordLabels.h"

#include <QCollatorSortKey>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The distant past for a record without a date. A date that is not a finite number would
// break the sort's ordering, so it counts as missing too.
double dateValue(const LocalFirmwareRecord& record)
{
    // Records without a usable date compare equal to each other and below every dated one: first
    // when ascending, last when descending.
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
        // Compares the names as text, which suits a single pair; the list sorts use ranks instead.
        return collator.compare(LibraryRecordLabels::displayName(a), LibraryRecordLabels::displayName(b));
    case LibrarySortKey::size: return threeWay(a.fileSize, b.fileSize);
    }
    return 0;
}

// What one record is sorted by, computed once.
struct SortEntry
{
    // Where the record sits in the caller's list, so that sorting entries moves no records.
    qsizetype index = 0;
    double date = 0;
    qint64 size = 0;
    qsizetype nameRank = 0; // equal names have equal ranks
};

// For each record, the rank of its display name among the distinct display names under
// the collation. Names repeat (one per device), so each distinct one is keyed once.
// `recordAt(i)` gives the i-th of `count` records.
template<typename RecordAt>
std::vector<qsizetype> displayNameRanks(qsizetype count, const RecordAt& recordAt)
{
    // Gives each distinct spelling a slot in order of first appearance: the names iPad, iPhone,
    // iPad give the slots 0, 1, 0 and two texts to key.
    QHash<QString, qsizetype> slotOfName;
    QStringList names;
    std::vector<qsizetype> nameSlots;
    nameSlots.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const QString name = LibraryRecordLabels::displayName(recordAt(i));
        auto it = slotOfName.constFind(name);
        if (it == slotOfName.cend()) {
            it = slotOfName.insert(name, names.size());
            names.append(name);
        }
        nameSlots.push_back(*it);
    }
    const std::vector<std::optional<QCollatorSortKey>> keys = LibraryCollation::sortKeys(names);
    std::vector<qsizetype> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    // Needn't be stable, since names that compare equal get the same rank whatever their order.
    std::sort(order.begin(), order.end(),
              [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)]->compare(*keys[size_t(b)]) < 0; });
    std::vector<qsizetype> rankOfSlot(keys.size());
    qsizetype rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // The rank rises only where the key differs from the one before it. For the slots "b",
        // "A", "a" the order is "A", "a", "b", and ignoring case the first two tie, so the ranks
        // by slot are 1, 0, 0.
        if (i > 0 && keys[size_t(order[i - 1])]->compare(*keys[size_t(order[i])]) != 0)
            ++rank;
        rankOfSlot[size_t(order[i])] = rank;
    }
    // Overwrites each record's slot with that slot's rank, which reuses the vector as the result.
    for (qsizetype& slot : nameSlots)
        slot = rankOfSlot[size_t(slot)];
    return nameSlots;
}

// The counterpart for entries: it must order them as the record version does, or the list sorts
// and the pairwise test would disagree.
int comparePrimary(const SortEntry& a, const SortEntry& b, LibrarySortKey key)
{
    switch (key) {
    case LibrarySortKey::date: return threeWay(a.date, b.date);
    case LibrarySortKey::name: return threeWay(a.nameRank, b.nameRank);
    case LibrarySortKey::size: return threeWay(a.size, b.size);
    }
    return 0;
}

} // namespace

// Decides a single pair without precomputed keys, by the same rules as the list sort.
bool libraryRecordPrecedes(const LocalFirmwareRecord& a, const LocalFirmwareRecord& b, LibrarySortKey key,
                           bool ascending)
{
    const QCollator& collator = LibraryCollation::collator();
    const int primary = comparePrimary(a, b, key, collator);
    if (primary != 0)
        return ascending ? primary < 0 : primary > 0;
    // `ascending` doesn't affect the tie-break: file names run upwards in both directions.
    return collator.compare(a.fileName, b.fileName) < 0;
}

QList<LocalFirmwareRecord> sortedLibraryRecords(const QList<LocalFirmwareRecord>& records, LibrarySortKey key,
                                                bool ascending)
{
    std::vector<SortEntry> entries;
    entries.reserve(size_t(records.size()));
    // Ranks cost a keying pass, so they are computed only for the name order; the other orders get
    // zeros, which their comparison never reads.
    const std::vector<qsizetype> ranks = key == LibrarySortKey::name
        ? displayNameRanks(records.size(),
                           [&records](qsizetype i) -> const LocalFirmwareRecord& { return records.at(i); })
        : std::vector<qsizetype>(size_t(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i)
        entries.push_back({i, dateValue(records.at(i)), records.at(i).fileSize, ranks[size_t(i)]});

    // First by the primary value alone (stable, so ties keep the given order); then each
    // run of equal values by file name, keyed only for the records that are in such a run.
    std::stable_sort(entries.begin(), entries.end(), [key, ascending](const SortEntry& a, const SortEntry& b) {
        const int primary = comparePrimary(a, b, key);
        // Descending swaps the test instead of reversing the sorted list, since a reversal would
        // also turn the ties around.
        return ascending ? primary < 0 : primary > 0;
    });
    std::vector<std::pair<size_t, size_t>> runs; // [first, last) in `entries`
    QStringList tiedNames;
    // The key index for each position in `entries`; -1 marks a record that ties with no other and
    // so has no key.
    std::vector<qsizetype> keySlot(entries.size(), -1);
    for (size_t first = 0; first < entries.size();) {
        size_t last = first + 1;
        // Equal values are adjacent after the sort, so comparing with the first of the run is
        // enough. Sizes 5, 7, 7, 9 give the single run [1, 3) and the key slots -1, 0, 1, -1.
        while (last < entries.size() && comparePrimary(entries[first], entries[last], key) == 0)
            ++last;
        if (last - first > 1) {
            runs.emplace_back(first, last);
            for (size_t i = first; i < last; ++i) {
                keySlot[i] = tiedNames.size();
                tiedNames.append(records.at(entries[i].index).fileName);
            }
        }
        first = last;
    }
    if (!runs.empty()) {
        const std::vector<std::optional<QCollatorSortKey>> fileKeys = LibraryCollation::sortKeys(tiedNames);
        // The run is sorted through its nameSlots, which travel with the entries.
        std::vector<std::pair<qsizetype, SortEntry>> run;
        for (const auto& [first, last] : runs) {
            run.clear();
            // `keySlot` goes by position and would no longer fit once entries move, so each entry
            // is paired with its slot before sorting.
            for (size_t i = first; i < last; ++i)
                run.emplace_back(keySlot[i], entries[i]);
            // Records that tie on the file name too keep the order they were given in.
            std::stable_sort(run.begin(), run.end(), [&fileKeys](const auto& a, const auto& b) {
                return fileKeys[size_t(a.first)]->compare(*fileKeys[size_t(b.first)]) < 0;
            });
            // Writes the run back into its own range, so the order between different primary
            // values stays as it was.
            for (size_t i = first; i < last; ++i)
                entries[i] = run[i - first].second;
        }
    }

    QList<LocalFirmwareRecord> sorted;
    sorted.reserve(records.size());
    for (const SortEntry& entry : entries)
        sorted.append(records.at(entry.index));
    return sorted;
}

// Puts the list into the file name order that the index-based sort below expects. Equal names keep
// their given order, which matches the final tie rule of the full sort.
QList<LocalFirmwareRecord> fileNameOrderedLibraryRecords(const QList<LocalFirmwareRecord>& records)
{
    QStringList names;
    names.reserve(records.size());
    for (const LocalFirmwareRecord& record : records)
        names.append(record.fileName);
    const std::vector<std::optional<QCollatorSortKey>> keys = LibraryCollation::sortKeys(names);
    std::vector<qsizetype> order(size_t(records.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)]->compare(*keys[size_t(b)]) < 0; });
    QList<LocalFirmwareRecord> ordered;
    ordered.reserve(records.size());
    for (const qsizetype index : order)
        ordered.append(records.at(index));
    return ordered;
}

// Needs `records` in file name order and `indices` ascending. Equal primary values then already
// stand in file name order, and the stable sort keeps them so without keying any file name. The
// result holds indices into `records`, so no record is copied.
QList<qsizetype> sortedFileNameOrderedLibraryIndices(const QList<LocalFirmwareRecord>& records,
                                                     const QList<qsizetype>& indices, LibrarySortKey key,
                                                     bool ascending)
{
    // Takes a position in `indices`, not in `records`; the ranks are numbered by that same
    // position.
    const auto recordAt = [&records, &indices](qsizetype i) -> const LocalFirmwareRecord& {
        return records.at(indices.at(i));
    };
    const std::vector<qsizetype> ranks =
        key == LibrarySortKey::name ? displayNameRanks(indices.size(), recordAt) : std::vector<qsizetype>();
    std::vector<SortEntry> entries;
    entries.reserve(size_t(indices.size()));
    for (qsizetype i = 0; i < indices.size(); ++i) {
        const LocalFirmwareRecord& record = recordAt(i);
        // Stores the index into `records`, not the loop position, because that is what is
        // returned.
        entries.push_back({indices.at(i), dateValue(record), record.fileSize, ranks.empty() ? 0 : ranks[size_t(i)]});
    }
    // For the indices 0, 2, 3 with sizes 5, 9, 5, descending gives 2, 0, 3: the two records of
    // size 5 stay in file name order.
    std::stable_sort(entries.begin(), entries.end(), [key, ascending](const SortEntry& a, const SortEntry& b) {
        const int primary = comparePrimary(a, b, key);
        return ascending ? primary < 0 : primary > 0;
    });
    QList<qsizetype> sorted;
    sorted.reserve(indices.size());
    for (const SortEntry& entry : entries)
        sorted.append(entry.index);
    return sorted;
}

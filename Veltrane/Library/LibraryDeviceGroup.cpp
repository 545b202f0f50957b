/*
 * Splits records by device identifier and returns the groups in display order. One pass collects
 * record indices per key, a second copies the records into lists of the right size, and each key
 * then becomes a titled group with its byte total. Finally a permutation of the groups is sorted
 * by precomputed title keys, and the groups are moved out in that order.
 */
#include "Library/LibraryDeviceGroup.h"

#include "Library/LibraryCollation.h"
#include "Support/L10n/L10n.h"
#include "Support/Numeric/SaturatingAdd.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <limits>
#include <vector>

LibraryDeviceGroup makeLibraryDeviceGroup(const QString& key,
                                          const QHash<QString, QList<LocalFirmwareRecord>>& recordsByKey,
                                          const QHash<QString, QString>& titles)
{
    LibraryDeviceGroup group;
    // The empty key stands for records without a device; `identifier` stays unset here, and the
    // sort later relies on that to put this group last.
    if (key.isEmpty()) {
        group.id = QString::fromLatin1(LibraryDeviceGroup::unattributedID);
        group.title = L10n::tr(QStringLiteral("library.group.unattributed"));
    } else {
        group.id = key;
        group.identifier = key;
        group.title = titles.value(key, key);
    }
    // A key the hash doesn't hold yields an empty group with a total of 0.
    group.records = recordsByKey.value(key);
    for (const LocalFirmwareRecord& record : std::as_const(group.records))
        group.totalBytes = saturatingAdd(group.totalBytes, record.fileSize);
    return group;
}

QList<LibraryDeviceGroup> orderedLibraryGroups(const QList<LocalFirmwareRecord>& records,
                                               const QHash<QString, QString>& titles)
{
    // Indices first, so each group's list is allocated once at its final size.
    QHash<QString, QList<qsizetype>> indicesByKey;
    QStringList keys; // in order of first appearance
    for (qsizetype i = 0; i < records.size(); ++i) {
        // A missing identifier and an empty one both become the empty key, so they share the
        // unattributed group.
        const QString key = records.at(i).deviceIdentifier.value_or(QString());
        auto it = indicesByKey.find(key);
        if (it == indicesByKey.end()) {
            keys.append(key);
            it = indicesByKey.insert(key, {});
        }
        it->append(i);
    }
    QHash<QString, QList<LocalFirmwareRecord>> recordsByKey;
    recordsByKey.reserve(keys.size());
    for (auto it = indicesByKey.cbegin(); it != indicesByKey.cend(); ++it) {
        QList<LocalFirmwareRecord> group;
        group.reserve(it->size());
        for (const qsizetype i : *it)
            group.append(records.at(i));
        recordsByKey.insert(it.key(), std::move(group));
    }

    // `built`, `groupTitles` and `titleKeys` run parallel: the same index means the same group in
    // all three.
    std::vector<LibraryDeviceGroup> built;
    built.reserve(size_t(keys.size()));
    QStringList groupTitles;
    for (const QString& key : std::as_const(keys)) {
        built.push_back(makeLibraryDeviceGroup(key, recordsByKey, titles));
        groupTitles.append(built.back().title);
    }
    const std::vector<std::optional<QCollatorSortKey>> titleKeys = LibraryCollation::sortKeys(groupTitles);
    std::vector<size_t> order(built.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting indices keeps the title keys matched to their groups. Keys are unique, so there is
    // at most one unattributed group, and the false for two unattributed sides only answers a
    // comparison of that group with itself.
    std::stable_sort(order.begin(), order.end(), [&built, &titleKeys](size_t a, size_t b) {
        const bool aAttributed = built[a].identifier.has_value();
        const bool bAttributed = built[b].identifier.has_value();
        if (aAttributed != bAttributed)
            return aAttributed;
        if (!aAttributed)
            return false;
        return titleKeys[a]->compare(*titleKeys[b]) < 0;
    });

    QList<LibraryDeviceGroup> groups;
    groups.reserve(qsizetype(order.size()));
    // Each index occurs once in `order`, so no group is read again after it has been moved from.
    for (const size_t i : order)
        groups.append(std::move(built[i]));
    return groups;
}

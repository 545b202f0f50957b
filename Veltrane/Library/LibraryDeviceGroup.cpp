#include "Library/LibraryDeviceGroup.h"

#include "Library/LibraryCollation.h"
#include "Support/L10n/L10n.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

} // namespace

LibraryDeviceGroup makeLibraryDeviceGroup(const QString& key,
                                          const QHash<QString, QList<LocalFirmwareRecord>>& recordsByKey,
                                          const QHash<QString, QString>& titles)
{
    LibraryDeviceGroup group;
    if (key.isEmpty()) {
        group.id = QString::fromLatin1(LibraryDeviceGroup::unattributedID);
        group.title = L10n::tr(QStringLiteral("library.group.unattributed"));
    } else {
        group.id = key;
        group.identifier = key;
        group.title = titles.value(key, key);
    }
    group.records = recordsByKey.value(key);
    for (const LocalFirmwareRecord& record : std::as_const(group.records))
        group.totalBytes = saturatingAdd(group.totalBytes, record.fileSize);
    return group;
}

QList<LibraryDeviceGroup> orderedLibraryGroups(const QList<LocalFirmwareRecord>& records,
                                               const QHash<QString, QString>& titles)
{
    QHash<QString, QList<LocalFirmwareRecord>> recordsByKey;
    QStringList keys; // in order of first appearance
    for (const LocalFirmwareRecord& record : records) {
        const QString key = record.deviceIdentifier.value_or(QString());
        auto it = recordsByKey.find(key);
        if (it == recordsByKey.end()) {
            keys.append(key);
            it = recordsByKey.insert(key, {});
        }
        it->append(record);
    }

    struct Entry
    {
        LibraryDeviceGroup group;
        QCollatorSortKey titleKey;
    };
    const QCollator& collator = LibraryCollation::collator();
    std::vector<Entry> entries;
    entries.reserve(size_t(keys.size()));
    for (const QString& key : std::as_const(keys)) {
        LibraryDeviceGroup group = makeLibraryDeviceGroup(key, recordsByKey, titles);
        QCollatorSortKey titleKey = collator.sortKey(group.title);
        entries.push_back({std::move(group), std::move(titleKey)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const bool aAttributed = a.group.identifier.has_value();
        const bool bAttributed = b.group.identifier.has_value();
        if (aAttributed != bAttributed)
            return aAttributed;
        if (!aAttributed)
            return false;
        return a.titleKey.compare(b.titleKey) < 0;
    });

    QList<LibraryDeviceGroup> groups;
    groups.reserve(qsizetype(entries.size()));
    for (Entry& entry : entries)
        groups.append(std::move(entry.group));
    return groups;
}

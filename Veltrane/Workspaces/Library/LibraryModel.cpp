/*
 * Turns a LibraryContent into the row list a Qt view reads: one row per shown file, or device
 * headers followed by their files. setContent derives groups and rows together inside one model
 * reset, while setExpanded edits a single group's rows in place. File rows point into the
 * content's record list, so rows and content have to be replaced together. A header is held twice,
 * in m_groups for working out positions and in m_items for display, and the two copies must agree.
 */
#include "Workspaces/Library/LibraryModel.h"

#include "Library/LibraryDeviceGroup.h"
#include "Support/Numeric/SaturatingAdd.h"

#include <algorithm>
#include <utility>

QList<LocalFirmwareRecord> LibraryContent::shownRecords() const
{
    // An absent `shown` means all records and returns the shared list; a present but empty one
    // means that nothing is shown and gives an empty list.
    if (!shown)
        return records;
    QList<LocalFirmwareRecord> picked;
    picked.reserve(shown->size());
    for (const qsizetype index : *shown)
        picked.append(records.at(index));
    return picked;
}

LibraryModel::LibraryModel(QObject* parent) : QAbstractListModel(parent) {}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const LibraryItem& shown = m_items.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return shown.kind == LibraryItem::Kind::header ? shown.title : shown.record->fileName;
    return {};
}

int LibraryModel::rowOfFile(const QString& recordID) const
{
    // Scans the visible rows, so a file in a folded group is not found and gives -1. The kind is
    // tested first because a header's record pointer is null.
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).kind == LibraryItem::Kind::file && m_items.at(row).record->id == recordID)
            return row;
    }
    return -1;
}

int LibraryModel::rowOfGroup(const QString& groupID) const
{
    // m_groups is empty in the flat layout, so every group id gives -1 there.
    for (qsizetype group = 0; group < m_groups.size(); ++group) {
        if (m_groups.at(group).header.groupID == groupID)
            return headerRow(group);
    }
    return -1;
}

int LibraryModel::headerRow(qsizetype group) const
{
    int row = 0;
    // Sums the rows of the groups before this one: a header each, plus the files when expanded.
    // After an open group of 3 files and a folded one of 5, the third header is at (1 + 3) + 1 =
    // 5.
    for (qsizetype before = 0; before < group; ++before)
        row += 1 + (m_groups.at(before).header.expanded ? int(m_groups.at(before).records.size()) : 0);
    return row;
}

void LibraryModel::setContent(LibraryContent content)
{
    // Compares the list's address, not its elements. m_content keeps the old buffer alive, so an
    // equal address with an equal size means the same shared data; an equal list in another buffer
    // just has its flags worked out again.
    const bool sameRecords = content.records.constData() == m_content.records.constData()
        && content.records.size() == m_content.records.size()
        && content.unsignedFileNames == m_content.unsignedFileNames;
    QList<bool> unsignedRecords;
    if (sameRecords) {
        unsignedRecords = m_unsignedRecords;
    } else {
        unsignedRecords.reserve(content.records.size());
        for (const LocalFirmwareRecord& record : std::as_const(content.records))
            unsignedRecords.append(content.unsignedFileNames.contains(record.fileName));
    }
    QList<Group> groups;
    QList<LibraryItem> items;
    // Runs before the reset and against the new content. The swap below hands over the list's
    // buffer without moving the records, so the pointers taken here stay valid once it is in
    // m_content.
    derive(content, unsignedRecords, groups, items);
    beginResetModel();
    // The old rows refer to the old records: both go together, after the reset.
    std::swap(m_content, content);
    std::swap(m_groups, groups);
    std::swap(m_items, items);
    std::swap(m_unsignedRecords, unsignedRecords);
    endResetModel();
}

void LibraryModel::setExpanded(QString group, bool expanded)
{
    // A copy: the caller's text may be a row's, which moves when rows come and go.
    const QString groupID = group;
    if (isExpanded(groupID) == expanded)
        return;
    // The fold state is stored even when no current group has this id, so it applies when a later
    // content brings that group.
    if (expanded)
        m_collapsed.remove(groupID);
    else
        m_collapsed.insert(groupID);
    for (qsizetype position = 0; position < m_groups.size(); ++position) {
        Group& shown = m_groups[position];
        if (shown.header.groupID != groupID)
            continue;
        // Only this group's files come or go; the other rows stay as they are.
        const int header = headerRow(position);
        // The files are counted from the group, not from the rows, because a folded group has none
        // in m_items.
        const int count = int(shown.records.size());
        if (count > 0 && !expanded) {
            // Both ends are inclusive: a header at row 4 with 3 files removes rows 5 to 7. The
            // flag and m_items change between the begin and end calls, so the row count matches
            // what was announced.
            beginRemoveRows({}, header + 1, header + count);
            shown.header.expanded = false;
            m_items.remove(header + 1, count);
            endRemoveRows();
        } else if (count > 0) {
            beginInsertRows({}, header + 1, header + count);
            shown.header.expanded = true;
            QList<LibraryItem> files;
            files.reserve(count);
            for (const qsizetype record : std::as_const(shown.records))
                files.append(fileItem(m_content, m_unsignedRecords, record, groupID));
            // Opens the gap with blank items and then fills it, so the rows behind it shift once
            // instead of once per file.
            m_items.insert(header + 1, count, LibraryItem());
            std::move(files.begin(), files.end(), m_items.begin() + header + 1);
            endInsertRows();
        }
        // Also covers a group without files, where no rows change. The row's own copy of the
        // header needs the same flag, and dataChanged then lets the view redraw it.
        shown.header.expanded = expanded;
        m_items[header].expanded = expanded;
        Q_EMIT dataChanged(index(header), index(header));
        return;
    }
}

LibraryItem LibraryModel::fileItem(const LibraryContent& content, const QList<bool>& unsignedRecords, qsizetype index,
                                   const QString& groupID) const
{
    const LocalFirmwareRecord& record = content.records.at(index);
    LibraryItem made;
    made.kind = LibraryItem::Kind::file;
    made.groupID = groupID;
    // Points into the content's list, so that list must outlive the item and must not be
    // reallocated.
    made.record = &record;
    made.isUnsigned = unsignedRecords.at(index);
    // A file without a device identifier, or whose device has no entry in `updates`, keeps an
    // empty update and no update action.
    if (record.deviceIdentifier && !content.updates.isEmpty()) {
        const auto found = content.updates.constFind(*record.deviceIdentifier);
        if (found != content.updates.constEnd()) {
            made.update = *found;
            made.hasUpdateAction = true;
        }
    }
    return made;
}

void LibraryModel::derive(const LibraryContent& content, const QList<bool>& unsignedRecords, QList<Group>& groups,
                          QList<LibraryItem>& items) const
{
    const QList<LocalFirmwareRecord>& records = content.records;
    const qsizetype count = content.shownCount();
    // The flat layout leaves `groups` empty and gives its files an empty group id.
    if (!content.groupedByDevice) {
        items.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            items.append(fileItem(content, unsignedRecords, content.shownIndex(i), QString()));
        return;
    }

    // The files of each device by index, and one file per device: the groups' order and
    // titles come from those few files, their rows from the indices.
    QHash<QString, QList<qsizetype>> indicesByKey;
    QList<LocalFirmwareRecord> firstOfEach;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype index = content.shownIndex(i);
        // Files without an identifier share one empty key, which the lookup below rebuilds for a
        // group without an identifier.
        const QString key = records.at(index).deviceIdentifier.value_or(QString());
        auto found = indicesByKey.find(key);
        if (found == indicesByKey.end()) {
            firstOfEach.append(records.at(index));
            found = indicesByKey.insert(key, {});
        }
        found->append(index);
    }
    const QList<LibraryDeviceGroup> ordered = orderedLibraryGroups(firstOfEach, content.deviceNames);
    groups.reserve(ordered.size());
    items.reserve(count + ordered.size());
    for (const LibraryDeviceGroup& shape : ordered) {
        Group group;
        group.records = indicesByKey.value(shape.identifier.value_or(QString()));
        LibraryItem& header = group.header;
        header.kind = LibraryItem::Kind::header;
        header.groupID = shape.id;
        header.title = shape.title;
        header.identifier = shape.identifier;
        header.recordCount = group.records.size();
        // Totals cover the group's shown files, folded or not, so a filter changes the header's
        // figures while folding does not.
        for (const qsizetype index : std::as_const(group.records)) {
            const LocalFirmwareRecord& record = records.at(index);
            header.totalBytes = saturatingAdd(header.totalBytes, record.fileSize);
            if (unsignedRecords.at(index))
                ++header.unsignedCount;
        }
        // The state comes from m_collapsed, which setContent leaves alone, so folds survive new
        // content.
        header.expanded = isExpanded(shape.id);
        items.append(header);
        if (header.expanded) {
            for (const qsizetype index : std::as_const(group.records))
                items.append(fileItem(content, unsignedRecords, index, shape.id));
        }
        // Moved last, because the loops above still read the group's header and indices.
        groups.append(std::move(group));
    }
}

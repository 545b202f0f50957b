#include "Workspaces/Library/LibraryModel.h"

#include "Library/LibraryDeviceGroup.h"

LibraryModel::LibraryModel(QObject* parent) : QAbstractListModel(parent) {}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const LibraryItem& shown = m_items.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return shown.kind == LibraryItem::Kind::header ? shown.title : shown.record.fileName;
    return {};
}

int LibraryModel::rowOfFile(const QString& recordID) const
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).kind == LibraryItem::Kind::file && m_items.at(row).record.id == recordID)
            return row;
    }
    return -1;
}

int LibraryModel::rowOfGroup(const QString& groupID) const
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).kind == LibraryItem::Kind::header && m_items.at(row).groupID == groupID)
            return row;
    }
    return -1;
}

void LibraryModel::setContent(LibraryContent content)
{
    m_content = std::move(content);
    rebuild();
}

void LibraryModel::setExpanded(const QString& groupID, bool expanded)
{
    if (isExpanded(groupID) == expanded)
        return;
    if (expanded)
        m_collapsed.remove(groupID);
    else
        m_collapsed.insert(groupID);
    rebuild();
}

LibraryItem LibraryModel::fileItem(const LocalFirmwareRecord& record, const QString& groupID) const
{
    LibraryItem made;
    made.kind = LibraryItem::Kind::file;
    made.groupID = groupID;
    made.record = record;
    made.isUnsigned = m_content.unsignedFileNames.contains(record.fileName);
    if (record.deviceIdentifier) {
        const auto found = m_content.updates.constFind(*record.deviceIdentifier);
        if (found != m_content.updates.constEnd()) {
            made.update = *found;
            made.hasUpdateAction = true;
        }
    }
    return made;
}

void LibraryModel::rebuild()
{
    QList<LibraryItem> next;
    if (!m_content.groupedByDevice) {
        next.reserve(m_content.records.size());
        for (const LocalFirmwareRecord& record : std::as_const(m_content.records))
            next.append(fileItem(record, QString()));
    } else {
        const QList<LibraryDeviceGroup> groups = orderedLibraryGroups(m_content.records, m_content.deviceNames);
        next.reserve(m_content.records.size() + groups.size());
        for (const LibraryDeviceGroup& group : groups) {
            LibraryItem header;
            header.kind = LibraryItem::Kind::header;
            header.groupID = group.id;
            header.title = group.title;
            header.identifier = group.identifier;
            header.recordCount = group.records.size();
            header.totalBytes = group.totalBytes;
            for (const LocalFirmwareRecord& record : group.records) {
                if (m_content.unsignedFileNames.contains(record.fileName))
                    ++header.unsignedCount;
            }
            header.expanded = isExpanded(group.id);
            next.append(header);
            if (!header.expanded)
                continue;
            for (const LocalFirmwareRecord& record : group.records)
                next.append(fileItem(record, group.id));
        }
    }
    beginResetModel();
    m_items = std::move(next);
    endResetModel();
}

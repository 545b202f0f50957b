/*
 * Keeps a flat list of finished catalogue items in step with the application model and tells the
 * view what changed. A published value enters through modelValueChanged and takes one of three
 * ways: the whole list is built and handed to applyList, single rows are derived again, or only
 * the selection flags are flipped. Row states are memoised by identifier, so a memo entry has to
 * be dropped before its row is built again. The identifier-to-row map follows the list and is
 * rebuilt when rows come, go or move.
 */
#include "Workspaces/Catalog/CatalogDeviceModel.h"

#include "ViewModel/CatalogPresenter.h"
#include "ViewModel/IPSWViewModel.h"

#include <algorithm>

// Answers from the row state copied into this item, so it is as current as the row itself and does
// not ask the download tasks.
bool CatalogDeviceItem::hasActiveDownload() const
{
    using Kind = CatalogRowState::Status::Kind;
    const Kind kind = rowState.status.kind;
    return kind == Kind::downloading || kind == Kind::queued || kind == Kind::paused || kind == Kind::verifying;
}

CatalogDeviceModel::CatalogDeviceModel(IPSWViewModel& model, QObject* parent)
    : QAbstractListModel(parent), m_model(model)
{
    connect(&m_model, &IPSWViewModel::publishedValueChanged, this,
            [this](PublishedProperty property) { modelValueChanged(int(property)); });
    // The present states are recorded as the baseline for the first download change; without them
    // each task already there would count as changed.
    for (auto it = m_model.downloadTasks().cbegin(); it != m_model.downloadTasks().cend(); ++it)
        m_taskStates.insert(it.key(), it->state);
    refresh();
}

int CatalogDeviceModel::rowCount(const QModelIndex& parent) const
{
    // The list has no tree below it, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant CatalogDeviceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const CatalogDeviceItem& shown = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return shown.device.name;
    case Qt::ToolTipRole: return shown.device.identifier;
    case Qt::AccessibleTextRole:
        return QStringList{shown.device.name, shown.device.identifier, shown.rowState.versionSummary(),
                           shown.rowState.status.title()}
            .join(QStringLiteral(", "));
    default: return {};
    }
}

// Derives a state on the first request and looks it up afterwards. The reference points into the
// hash and may dangle after the next insertion or removal; makeItem copies it at once.
const CatalogRowState& CatalogDeviceModel::rowStateOf(const IPSWDevice& device)
{
    auto found = m_rowStates.find(device.identifier);
    if (found == m_rowStates.end())
        found = m_rowStates.insert(device.identifier, m_model.catalog().rowState(device));
    return *found;
}

CatalogDeviceItem CatalogDeviceModel::makeItem(const IPSWDevice& device, const QSet<QString>& selection)
{
    return {device, rowStateOf(device), selection.contains(device.identifier)};
}

void CatalogDeviceModel::refresh()
{
    m_rowStates.clear();
    followList();
}

void CatalogDeviceModel::dropStaleRowStates()
{
    // A refilter alone keeps every row's state: it derives from the catalogue's digests, the
    // library and the downloads (which drop their own rows), not from the filters.
    const FirmwareCatalog::Digests& digests = m_model.firmwareCatalog().digests();
    const QHash<QString, QStringList>& localVersions = m_model.localVersionsByIdentifier();
    // isSharedWith compares the hashes' storage, not their contents, so the test costs the same
    // for a large catalogue. Holding copies is what makes it work: while they share the storage, a
    // write by the owner has to detach into a new one, which shows up here. An equal hash that was
    // built anew also counts as changed, which only costs deriving the states again.
    if (m_rowStateDigests.isSharedWith(digests) && m_rowStateLocalVersions.isSharedWith(localVersions))
        return;
    m_rowStates.clear();
    m_rowStateDigests = digests;
    m_rowStateLocalVersions = localVersions;
}

void CatalogDeviceModel::followList()
{
    dropStaleRowStates();
    const QSet<QString>& selection = m_model.selectedDeviceIDs();
    QList<CatalogDeviceItem> next;
    next.reserve(m_model.filteredDevices().size());
    for (const IPSWDevice& device : m_model.filteredDevices())
        next.append(makeItem(device, selection));
    applyList(std::move(next));
}

void CatalogDeviceModel::modelValueChanged(int property)
{
    switch (PublishedProperty(property)) {
    case PublishedProperty::filteredDevices: followList(); break;
    case PublishedProperty::firmwareCatalog:
    case PublishedProperty::downloadedFirmware: refresh(); break;
    case PublishedProperty::selectedDeviceIDs: updateSelection(); break;
    case PublishedProperty::downloadTasks: {
        // Only the devices whose download state moved are derived again.
        QHash<QString, DownloadState> states;
        QSet<QString> changed;
        // Two passes are needed: this one finds new and altered tasks, the next one those that are
        // gone. From {A, B} to {A, C} with A unaltered, this pass adds C, the next adds B, and A
        // is left alone.
        for (auto it = m_model.downloadTasks().cbegin(); it != m_model.downloadTasks().cend(); ++it) {
            states.insert(it.key(), it->state);
            const auto before = m_taskStates.constFind(it.key());
            if (before == m_taskStates.cend() || !(*before == it->state))
                changed.insert(it.key());
        }
        for (auto it = m_taskStates.cbegin(); it != m_taskStates.cend(); ++it) {
            if (!states.contains(it.key()))
                changed.insert(it.key());
        }
        m_taskStates = std::move(states);
        // Must come before updateRows, which would otherwise get the old state back from the memo,
        // see no difference and signal nothing. Devices that are filtered out lose their entry
        // too, so they are derived afresh when they show up again.
        for (const QString& identifier : std::as_const(changed))
            m_rowStates.remove(identifier);
        updateRows(changed);
        break;
    }
    default: break;
    }
}

void CatalogDeviceModel::updateRows(const QSet<QString>& identifiers)
{
    const QSet<QString>& selection = m_model.selectedDeviceIDs();
    for (const QString& identifier : identifiers) {
        const int row = rowOf(identifier);
        // A download may belong to a device that the filters hide.
        if (row < 0)
            continue;
        CatalogDeviceItem next = makeItem(m_items.at(row).device, selection);
        if (next.sameLook(m_items.at(row)))
            continue;
        m_items[row] = std::move(next);
        Q_EMIT dataChanged(index(row), index(row));
    }
}

void CatalogDeviceModel::updateSelection()
{
    const QSet<QString>& selection = m_model.selectedDeviceIDs();
    int first = -1;
    // Runs one step past the end, where differs is false, so that a run reaching the last row is
    // still closed. With rows 2 to 4 of five changed, first is 2 and step 5 emits one dataChanged
    // for 2 to 4.
    for (int row = 0; row <= m_items.size(); ++row) {
        const bool differs =
            row < m_items.size() && m_items.at(row).selected != selection.contains(m_items.at(row).device.identifier);
        if (differs) {
            m_items[row].selected = !m_items[row].selected;
            if (first < 0)
                first = row;
        } else if (first >= 0) {
            Q_EMIT dataChanged(index(first), index(row - 1));
            first = -1;
        }
    }
}

// Takes the cheapest way that fits: the same identifiers in the same order need only changed-row
// signals and no listChanged; otherwise rows are removed and inserted in blocks, or the list is
// swapped in one layout change. Identifiers are taken to be unique within a list, since the maps
// here hold one row for each.
void CatalogDeviceModel::applyList(QList<CatalogDeviceItem> next)
{
    const auto sameIdentifiers = [&] {
        if (next.size() != m_items.size())
            return false;
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (next.at(i).device.identifier != m_items.at(i).device.identifier)
                return false;
        }
        return true;
    };

    if (sameIdentifiers()) {
        for (int row = 0; row < m_items.size(); ++row) {
            if (next.at(row).sameLook(m_items.at(row)))
                continue;
            // Moving out of next is fine because this row of it is not read again, and the row map
            // stays right because no row moves.
            m_items[row] = std::move(next[row]);
            Q_EMIT dataChanged(index(row), index(row));
        }
        return;
    }

    QHash<QString, int> nextRows;
    nextRows.reserve(next.size());
    for (int row = 0; row < next.size(); ++row)
        nextRows.insert(next.at(row).device.identifier, row);

    // Rows that leave, last first, so that the rows before a block keep their numbers.
    const auto removeLeaving = [&] {
        int row = int(m_items.size()) - 1;
        while (row >= 0) {
            if (nextRows.contains(m_items.at(row).device.identifier)) {
                --row;
                continue;
            }
            // Widens the block upwards to its first row. With A B C D E shown and B, C and E
            // leaving, row 4 goes first and then rows 1 to 2 in one signal. This runs only on the
            // row-by-row way below.
            int first = row;
            while (first > 0 && !nextRows.contains(m_items.at(first - 1).device.identifier))
                --first;
            beginRemoveRows({}, first, row);
            m_items.remove(first, row - first + 1);
            endRemoveRows();
            row = first - 1;
        }
    };

    // The kept rows in their new relative order?
    QList<int> keptOrder;
    // Collects the new row numbers of the kept items in their old order; they ascend only if no
    // two of them swapped places. Going from A B C to C A gives 1, 0 and so a layout change, while
    // A X C gives 0, 2 and does not.
    for (const CatalogDeviceItem& shown : std::as_const(m_items)) {
        const auto found = nextRows.constFind(shown.device.identifier);
        if (found != nextRows.cend())
            keptOrder.append(*found);
    }
    const bool keptInOrder = std::is_sorted(keptOrder.cbegin(), keptOrder.cend());
    // Blocks of rows that leave and of rows that arrive: each is one signal the view handles
    // and one move of the rows after it, so many scattered blocks go as one layout change.
    int blocks = 0;
    // A block is counted at its first row, the one with no leaving row before it. From A B C D to
    // A X D Y, B and C make one block here, and X and Y add two below: 3 in all. Exactly 16 still
    // go as row signals.
    for (int row = 0; row < m_items.size(); ++row) {
        const bool leaves = !nextRows.contains(m_items.at(row).device.identifier);
        if (leaves && (row == 0 || nextRows.contains(m_items.at(row - 1).device.identifier)))
            ++blocks;
    }
    QSet<QString> shown;
    shown.reserve(m_items.size());
    for (const CatalogDeviceItem& item : std::as_const(m_items))
        shown.insert(item.device.identifier);
    for (int row = 0; row < next.size(); ++row) {
        const bool arrives = !shown.contains(next.at(row).device.identifier);
        if (arrives && (row == 0 || shown.contains(next.at(row - 1).device.identifier)))
            ++blocks;
    }
    if (!keptInOrder || blocks > maximumChangeBlocks) {
        // A new order, or a change scattered over the list: one layout change.
        Q_EMIT layoutAboutToBeChanged();
        // Read after the signal, since a listener may create persistent indexes in answer to it.
        // Their identifiers have to be noted before m_items is replaced, because the row numbers
        // belong to the old list.
        const QModelIndexList before = persistentIndexList();
        QList<QString> beforeIds;
        for (const QModelIndex& persistent : before)
            beforeIds.append(m_items.at(persistent.row()).device.identifier);
        m_items = std::move(next);
        // rowOf reads the map, so it has to be rebuilt before the old identifiers are looked up
        // below.
        reindex();
        QModelIndexList after;
        for (const QString& identifier : beforeIds) {
            const int row = rowOf(identifier);
            // A device that is gone gets an invalid index, not a skipped entry: both lists must
            // match in length and order.
            after.append(row < 0 ? QModelIndex() : index(row));
        }
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged();
        Q_EMIT listChanged();
        return;
    }

    removeLeaving();
    // Now every shown row is kept, in the new order: insert the arriving blocks in order and
    // refresh the kept rows that look different.
    int row = 0;
    // Before each turn, the rows above this one already match next. What remains in m_items is a
    // subsequence of the rest of next, so a mismatch can only mean arriving rows.
    while (row < next.size()) {
        if (row < m_items.size() && m_items.at(row).device.identifier == next.at(row).device.identifier) {
            if (!next.at(row).sameLook(m_items.at(row))) {
                m_items[row] = next.at(row);
                Q_EMIT dataChanged(index(row), index(row));
            }
            ++row;
            continue;
        }
        int last = row;
        // The block ends just before the next kept row. With A D shown and A X Y D wanted, row 1
        // stops at D, last becomes 2, and X and Y go in together.
        const QString stop = row < m_items.size() ? m_items.at(row).device.identifier : QString();
        while (last + 1 < next.size() && next.at(last + 1).device.identifier != stop)
            ++last;
        beginInsertRows({}, row, last);
        // Opens the gap with empty items in one go, so the rows behind it move once. They are
        // filled before endInsertRows, when the view may start reading them.
        m_items.insert(row, last - row + 1, CatalogDeviceItem{});
        for (int i = row; i <= last; ++i)
            m_items[i] = next.at(i);
        endInsertRows();
        row = last + 1;
    }
    // From here on rowOf answers with the new rows, which is why listChanged comes after it.
    reindex();
    Q_EMIT listChanged();
}

// Has to run after each change to which rows m_items holds or to their order; a changed look or
// selection does not need it. Clearing first makes rowOf return -1 for devices that left.
void CatalogDeviceModel::reindex()
{
    m_rows.clear();
    m_rows.reserve(m_items.size());
    for (int row = 0; row < m_items.size(); ++row)
        m_rows.insert(m_items.at(row).device.identifier, row);
}

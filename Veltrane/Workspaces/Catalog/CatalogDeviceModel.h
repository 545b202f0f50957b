#pragma once

#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "ViewModel/CatalogRowState.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>

class IPSWViewModel;

// What one card or row of the catalogue shows: the device, its detailed row state and
// whether it is selected. Compared by value: the name and the firmware list take no part.
struct CatalogDeviceItem
{
    IPSWDevice device;
    CatalogRowState rowState;
    bool selected = false;

    bool sameLook(const CatalogDeviceItem& other) const
    {
        return device.identifier == other.device.identifier && device.name == other.device.name
            && rowState == other.rowState && selected == other.selected;
    }
    // Active download: downloading, queued, paused or verifying.
    bool hasActiveDownload() const;
};

// The catalogue's visible devices as the one grid or list view reads them, in the model's
// display order. It follows the application model: a refilter is compared with what is shown
// by identifier and reaches the view as the smallest change (rows removed, rows inserted, a
// reorder, or changed rows only); a download's progress tick changes its one row. Main thread.
class CatalogDeviceModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // More blocks of leaving or arriving rows than this reach the view as one layout change.
    static constexpr int maximumChangeBlocks = 16;

    explicit CatalogDeviceModel(IPSWViewModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // A copy: what a caller does with a row (download, select, open the picker) may rebuild
    // the rows.
    CatalogDeviceItem item(int row) const { return m_items.at(row); }
    const QList<CatalogDeviceItem>& items() const { return m_items; }
    // The row of a shown device; -1 when it is not shown.
    int rowOf(const QString& identifier) const { return m_rows.value(identifier, -1); }

    // Reads the shown list, the selection and every row state again.
    void refresh();

Q_SIGNALS:
    // Rows came, went or moved: the last signal of one change of the shown list, after its
    // row and layout signals.
    void listChanged();

private:
    void modelValueChanged(int property);
    // The shown list and the selection read again, with the row states derived so far.
    void followList();
    void dropStaleRowStates();
    CatalogDeviceItem makeItem(const IPSWDevice& device, const QSet<QString>& selection);
    const CatalogRowState& rowStateOf(const IPSWDevice& device);
    void applyList(QList<CatalogDeviceItem> next);
    void updateRows(const QSet<QString>& identifiers);
    void updateSelection();
    void reindex();

    IPSWViewModel& m_model;
    QList<CatalogDeviceItem> m_items;
    QHash<QString, int> m_rows;
    QHash<QString, DownloadState> m_taskStates;
    // The row state of every device derived so far: a refilter only looks them up. Dropped
    // when the catalogue or the library changes, and per device when its download moves.
    QHash<QString, CatalogRowState> m_rowStates;
    // What the kept row states were derived from (shared copies: a new value is a new hash).
    FirmwareCatalog::Digests m_rowStateDigests;
    QHash<QString, QStringList> m_rowStateLocalVersions;
};

#pragma once

#include "Model/DeviceDownloadTask.h"
#include "Model/IPSWDevice.h"

#include <QCollatorSortKey>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// The segments of the transfers page, in this order.
enum class TransferScope { all, active, paused, completed, failed };

namespace TransferScopes {

QList<TransferScope> allCases();
QString rawValue(TransferScope scope);
std::optional<TransferScope> fromRawValue(const QString& raw);
QString titleKey(TransferScope scope);
// Whether the scope lists a task in `state`: idle tasks only under all.
bool admits(TransferScope scope, const DownloadState& state);

} // namespace TransferScopes

// What the transfers page lists and counts, from the transfer list, the selection, the
// scope and the completed-transfers setting. Pure; recomputed on every change.
class TransfersPresentation
{
public:
    // Sort keys of device names, kept by a page between two presentations.
    using NameKeys = QHash<QString, QCollatorSortKey>;

    // `nameKeys`, when given, lends the keys of names seen before and keeps the new ones.
    TransfersPresentation(const QMap<QString, DeviceDownloadTask>& tasks, const QSet<QString>& selection,
                          TransferScope scope, bool showsCompleted, NameKeys* nameKeys = nullptr);

    // The scope's tasks (completed ones left out under the other scopes while the setting
    // hides them), by state rank (downloading, verifying, queued, paused, failed,
    // completed, idle), then by device name in the localised standard order.
    const QList<DeviceDownloadTask>& visibleTasks() const { return m_visible; }
    // The devices of the visible tasks that can be selected in bulk: all but verifying.
    QList<IPSWDevice> selectableDevices() const;
    // The selectable devices that are selected: every bulk action works on these.
    QList<IPSWDevice> selectedDevices() const;
    // Tasks the scope admits over the whole list, the hidden completed ones included.
    int taskCount(TransferScope scope) const;
    // The selection holds every selectable device (also true with nothing to select).
    bool allSelected() const;
    int selectableCount() const { return int(m_selectable.size()); }
    int selectedCount() const { return int(m_selected.size()); }
    // Selected devices with a download that can be paused, and cancelled.
    int pausableSelectedCount() const;
    int cancellableSelectedCount() const;

    static int stateRank(const DownloadState& state);

private:
    QMap<QString, DeviceDownloadTask> m_tasks;
    QSet<QString> m_selection;
    QList<DeviceDownloadTask> m_visible;
    // Positions in m_visible, worked out once: a page asks for them several times a change.
    QList<qsizetype> m_selectable;
    QList<qsizetype> m_selected;
};

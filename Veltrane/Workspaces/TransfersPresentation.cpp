#include "Workspaces/TransfersPresentation.h"

#include "Model/LocalizedStandardOrder.h"

#include <QCollator>

#include <algorithm>

using Kind = DownloadState::Kind;

namespace TransferScopes {

QList<TransferScope> allCases()
{
    return {TransferScope::all, TransferScope::active, TransferScope::paused, TransferScope::completed,
            TransferScope::failed};
}

QString rawValue(TransferScope scope)
{
    switch (scope) {
    case TransferScope::all: return QStringLiteral("all");
    case TransferScope::active: return QStringLiteral("active");
    case TransferScope::paused: return QStringLiteral("paused");
    case TransferScope::completed: return QStringLiteral("completed");
    case TransferScope::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("all");
}

std::optional<TransferScope> fromRawValue(const QString& raw)
{
    for (TransferScope scope : allCases()) {
        if (rawValue(scope) == raw)
            return scope;
    }
    return std::nullopt;
}

QString titleKey(TransferScope scope)
{
    return QStringLiteral("premium.transfers.scope.") + rawValue(scope);
}

bool admits(TransferScope scope, const DownloadState& state)
{
    switch (scope) {
    case TransferScope::all: return true;
    case TransferScope::active:
        return state.is(Kind::downloading) || state.is(Kind::queued) || state.is(Kind::verifying);
    case TransferScope::paused: return state.is(Kind::paused);
    case TransferScope::completed: return state.is(Kind::completed);
    case TransferScope::failed: return state.is(Kind::failed);
    }
    return false;
}

} // namespace TransferScopes

namespace {

bool isCancellable(const DownloadState& state)
{
    return state.is(Kind::downloading) || state.is(Kind::queued) || state.is(Kind::paused);
}

} // namespace

TransfersPresentation::TransfersPresentation(const QMap<QString, DeviceDownloadTask>& tasks,
                                             const QSet<QString>& selection, TransferScope scope, bool showsCompleted)
    : m_tasks(tasks), m_selection(selection)
{
    for (const DeviceDownloadTask& task : tasks) {
        if (!showsCompleted && scope != TransferScope::completed && task.state.is(Kind::completed))
            continue;
        if (TransferScopes::admits(scope, task.state))
            m_visible.append(task);
    }
    const QCollator collator = LocalizedStandardOrder::collator();
    std::stable_sort(m_visible.begin(), m_visible.end(),
                     [&collator](const DeviceDownloadTask& a, const DeviceDownloadTask& b) {
                         const int rankA = stateRank(a.state);
                         const int rankB = stateRank(b.state);
                         if (rankA != rankB)
                             return rankA < rankB;
                         return collator.compare(a.device.name, b.device.name) < 0;
                     });
}

int TransfersPresentation::stateRank(const DownloadState& state)
{
    switch (state.kind()) {
    case Kind::downloading: return 0;
    case Kind::verifying: return 1;
    case Kind::queued: return 2;
    case Kind::paused: return 3;
    case Kind::failed: return 4;
    case Kind::completed: return 5;
    case Kind::idle: return 6;
    }
    return 6;
}

QList<IPSWDevice> TransfersPresentation::selectableDevices() const
{
    QList<IPSWDevice> devices;
    for (const DeviceDownloadTask& task : m_visible) {
        if (!task.state.is(Kind::verifying))
            devices.append(task.device);
    }
    return devices;
}

QList<IPSWDevice> TransfersPresentation::selectedDevices() const
{
    QList<IPSWDevice> devices;
    for (const IPSWDevice& device : selectableDevices()) {
        if (m_selection.contains(device.identifier))
            devices.append(device);
    }
    return devices;
}

int TransfersPresentation::taskCount(TransferScope scope) const
{
    return int(std::count_if(m_tasks.cbegin(), m_tasks.cend(), [scope](const DeviceDownloadTask& task) {
        return TransferScopes::admits(scope, task.state);
    }));
}

bool TransfersPresentation::allSelected() const
{
    const QList<IPSWDevice> selectable = selectableDevices();
    return std::all_of(selectable.cbegin(), selectable.cend(),
                       [this](const IPSWDevice& device) { return m_selection.contains(device.identifier); });
}

int TransfersPresentation::pausableSelectedCount() const
{
    // Transferring: downloading, queued, verifying or paused (never verifying here).
    int count = 0;
    for (const IPSWDevice& device : selectedDevices()) {
        const auto task = m_tasks.constFind(device.identifier);
        count += task != m_tasks.constEnd() && isCancellable(task->state) ? 1 : 0;
    }
    return count;
}

int TransfersPresentation::cancellableSelectedCount() const
{
    int count = 0;
    for (const IPSWDevice& device : selectedDevices()) {
        const auto task = m_tasks.constFind(device.identifier);
        count += task != m_tasks.constEnd() && isCancellable(task->state) ? 1 : 0;
    }
    return count;
}

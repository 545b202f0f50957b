/*
 * Turns bulk actions on downloads into single calls on the queue. The usual path is to read the
 * host's task map or its TransferSummary, collect the matching devices or ids into a local list,
 * and only then act, because the queue's operations can change the map being read. The class keeps
 * no state beyond its two references; tasks and the managed selection live in the host. Selection
 * edits follow one pattern: copy the set, change the copy, hand it back through the setter.
 */
#include "Transfers/TransferList.h"

#include "Model/LocalizedStandardOrder.h"
#include "Support/L10n/L10n.h"
#include "Transfers/DownloadQueue.h"
#include "Transfers/TransferSummary.h"
#include "Transfers/TransfersHost.h"

#include <QCollator>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

using Kind = DownloadState::Kind;

// Made once (building one is costly and the list is read on every redraw); main thread only.
const QCollator& nameCollator()
{
    static const QCollator collator = LocalizedStandardOrder::collator();
    return collator;
}

// The set makes the membership tests in the bulk loops cheap, and a device listed twice counts
// once.
QSet<QString> identifiers(const QList<IPSWDevice>& devices)
{
    QSet<QString> ids;
    for (const IPSWDevice& device : devices)
        ids.insert(device.identifier);
    return ids;
}

// A device without a task counts as idle, so callers need no separate test for a missing entry.
Kind stateOf(const DownloadTaskMap& tasks, const QString& id)
{
    const auto task = tasks.constFind(id);
    return task == tasks.constEnd() ? Kind::idle : task->state.kind();
}

} // namespace

TransferList::TransferList(TransfersHost& model, DownloadQueue& queue) : m_model(model), m_queue(queue) {}

QList<IPSWDevice> TransferList::devicesWithCancellableTransfers() const
{
    return m_model.transferSummary().activeTransferTasks();
}

QList<IPSWDevice> TransferList::devicesWithRemovableTransfers() const
{
    QList<IPSWDevice> devices;
    // A verifying task is left out here, which also keeps removeTransfers() from touching it.
    for (const DeviceDownloadTask& task : m_model.downloadTasks())
        if (!task.state.is(Kind::verifying))
            devices.append(task.device);
    const QCollator& collator = nameCollator();
    // The sort is stable: devices with names the collator treats as equal stay in task map order.
    std::stable_sort(devices.begin(), devices.end(), [&collator](const IPSWDevice& a, const IPSWDevice& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return devices;
}

int TransferList::failedDownloadCount() const
{
    const DownloadTaskMap& tasks = m_model.downloadTasks();
    return int(std::count_if(tasks.cbegin(), tasks.cend(),
                             [](const DeviceDownloadTask& task) { return task.state.is(Kind::failed); }));
}

int TransferList::completedDownloadCount() const
{
    const DownloadTaskMap& tasks = m_model.downloadTasks();
    return int(std::count_if(tasks.cbegin(), tasks.cend(),
                             [](const DeviceDownloadTask& task) { return task.state.is(Kind::completed); }));
}

bool TransferList::canRetryFailedDownloads() const
{
    // Held in a local because the host returns the list by value; begin and end must come from the
    // same list.
    const QList<IPSWDevice> selected = m_model.selectedCatalogDevices();
    return std::any_of(selected.cbegin(), selected.cend(), [this](const IPSWDevice& device) {
        return stateOf(m_model.downloadTasks(), device.identifier) == Kind::failed;
    });
}

// Adds to the current selection and does not replace it; ids already selected are unaffected.
void TransferList::selectTransfers(QList<IPSWDevice> devices)
{
    QSet<QString> selected = m_model.selectedManagedDownloadIDs();
    selected.unite(identifiers(devices));
    m_model.setSelectedManagedDownloadIDs(selected);
}

void TransferList::toggleTransferSelection(QString id)
{
    // remove() reports whether the id was there, so one lookup decides between deselecting and
    // selecting.
    QSet<QString> selected = m_model.selectedManagedDownloadIDs();
    if (!selected.remove(id))
        selected.insert(id);
    m_model.setSelectedManagedDownloadIDs(selected);
}

// The device list is a separate value, so pausing one download cannot disturb the loop. Verifying
// and already paused devices are handed to the queue too, and the whole managed selection is
// cleared afterwards.
void TransferList::pauseAllTransfers()
{
    for (const IPSWDevice& device : m_model.transferSummary().devicesWithActiveTransfers())
        m_queue.pauseDownload(device);
    m_model.setSelectedManagedDownloadIDs({});
}

// Collects first, then admits in name order. If A and B are paused and admitting A turns B into a
// failed task, the second test skips B.
void TransferList::resumeAllTransfers()
{
    QList<IPSWDevice> paused;
    for (const IPSWDevice& device : m_model.transferSummary().devicesWithActiveTransfers())
        if (stateOf(m_model.downloadTasks(), device.identifier) == Kind::paused)
            paused.append(device);
    // Each admission may change the others' tasks (a freed slot, a refusal): ask again.
    for (const IPSWDevice& device : paused)
        if (stateOf(m_model.downloadTasks(), device.identifier) == Kind::paused)
            m_queue.enqueueDownload(device, std::nullopt);
}

// Selected devices in any state other than failed, or without a task, are passed over. The queue
// is called only after the list is complete.
void TransferList::retryFailedDownloads()
{
    QList<IPSWDevice> failed;
    for (const IPSWDevice& device : m_model.selectedCatalogDevices())
        if (stateOf(m_model.downloadTasks(), device.identifier) == Kind::failed)
            failed.append(device);
    for (const IPSWDevice& device : failed)
        m_queue.enqueueDownload(device, std::nullopt);
}

// Looks at the whole task map, not the catalogue selection. Enqueueing inside the first loop could
// change the map under its iterator.
void TransferList::retryAllFailedTransfers()
{
    QList<IPSWDevice> failed;
    for (const DeviceDownloadTask& task : m_model.downloadTasks())
        if (task.state.is(Kind::failed))
            failed.append(task.device);
    for (const IPSWDevice& device : failed)
        m_queue.enqueueDownload(device, std::nullopt);
}

// Devices outside the active set are ignored, and the set is read once before the batch. Unlike
// pauseAllTransfers(), this leaves the selection as it was.
void TransferList::pauseTransfers(QList<IPSWDevice> devices)
{
    const QSet<QString> active = identifiers(m_model.transferSummary().devicesWithActiveTransfers());
    m_model.runPersistenceBatch([&] {
        for (const IPSWDevice& device : devices)
            if (active.contains(device.identifier))
                m_queue.pauseDownload(device);
    });
}

void TransferList::cancelTransfers(QList<IPSWDevice> devices)
{
    // Fixed before the loop, so a cancellation that changes other tasks does not alter which
    // devices qualify.
    const QSet<QString> cancellable = identifiers(devicesWithCancellableTransfers());
    for (const IPSWDevice& device : devices)
        if (cancellable.contains(device.identifier))
            m_queue.cancelDownload(device.name, device.identifier, false);
    // Every device passed in is deselected, including those that were not cancellable.
    QSet<QString> selected = m_model.selectedManagedDownloadIDs();
    selected.subtract(identifiers(devices));
    m_model.setSelectedManagedDownloadIDs(selected);
    // Comes after the loop and the selection change, so one request covers the whole list.
    m_model.persistStateAtOnce();
}

void TransferList::removeTransfers(QList<IPSWDevice> devices)
{
    // With one completed and one verifying device in the list, only the completed one is removed,
    // but both lose their selection below.
    const QSet<QString> removable = identifiers(devicesWithRemovableTransfers());
    m_model.runPersistenceBatch([&] {
        for (const IPSWDevice& device : devices)
            if (removable.contains(device.identifier))
                m_queue.removeDownload(device.name, device.identifier, false);
    });
    QSet<QString> selected = m_model.selectedManagedDownloadIDs();
    selected.subtract(identifiers(devices));
    m_model.setSelectedManagedDownloadIDs(selected);
}

void TransferList::clearFailedTransfers()
{
    clearTransfers(true);
}

void TransferList::clearCompletedTransfers()
{
    clearTransfers(false);
}

// Edits the task map directly instead of going through the queue, and asks for no save itself.
void TransferList::clearTransfers(bool failed)
{
    const Kind kind = failed ? Kind::failed : Kind::completed;
    QStringList ids;
    const DownloadTaskMap& tasks = m_model.downloadTasks();
    // Keys are gathered first because removing entries while walking the live map would invalidate
    // the iterator.
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it)
        if (it->state.is(kind))
            ids.append(it.key());
    // Nothing matched: the selection stays untouched and no activity entry is written.
    if (ids.isEmpty())
        return;
    for (const QString& id : ids)
        m_model.modifyDownloadTasks([&id](DownloadTaskMap& current) { current.remove(id); });
    QSet<QString> selected = m_model.selectedManagedDownloadIDs();
    for (const QString& id : ids)
        selected.remove(id);
    m_model.setSelectedManagedDownloadIDs(selected);
    const QString prefix =
        failed ? QStringLiteral("activity.cleared_failed") : QStringLiteral("activity.cleared_completed");
    // Three completed tasks give the key activity.cleared_completed.title and the matching message
    // with 3. The entry belongs to no single device, hence the empty identifier.
    m_model.appendActivity(ActivityLogKind::info, std::nullopt, L10n::tr(prefix + QStringLiteral(".title")),
                           L10n::tr(prefix + QStringLiteral(".message %lld"), qint64(ids.size())));
}

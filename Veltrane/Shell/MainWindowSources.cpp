/*
 * Adapts the application model, its transfer summary and the device hub to the small interfaces
 * the sidebar and the transfer strip read. Nothing is cached here: a call asks the model again, so
 * the answer is as fresh as the model's own. The model is held by reference and must outlive both
 * sources.
 */
#include "Shell/MainWindowSources.h"

#include "Devices/ConnectedDeviceHub.h"
#include "PlanEngine/PlanEngine.h"
#include "Transfers/DownloadQueue.h"
#include "Transfers/TransferList.h"
#include "Transfers/TransferSummary.h"
#include "ViewModel/IPSWViewModel.h"

ModelBadgeSource::ModelBadgeSource(const IPSWViewModel& model, const ConnectedDeviceHub* hub)
    : m_model(model), m_hub(hub)
{
}

int ModelBadgeSource::firmwareUpdatesAvailableCount() const
{
    return int(m_model.firmwareUpdatesAvailable().size());
}

int ModelBadgeSource::selectedDeviceCount() const
{
    return int(m_model.selectedDeviceIDs().size());
}

int ModelBadgeSource::plansNeedingAttentionCount() const
{
    // The model may have no plan engine, which counts as no plans needing attention.
    const PlanEngine* plans = m_model.planEngine();
    return plans ? plans->plansNeedingAttentionCount() : 0;
}

int ModelBadgeSource::attachedDeviceSessionCount() const
{
    // The hub is held through a QPointer, so this also covers a hub destroyed after the source was
    // made.
    if (!m_hub)
        return 0;
    int count = 0;
    // A listed session need not be attached: three sessions with one detached give 2.
    for (const ConnectedDeviceSession& session : m_hub->sessions())
        count += session.isAttached() ? 1 : 0;
    return count;
}

int ModelBadgeSource::activeTransferCount() const
{
    return m_model.transferSummary().activeTransferCount();
}

int ModelBadgeSource::libraryRecordCount() const
{
    return int(m_model.downloadedFirmware().size());
}

int ModelBadgeSource::activityCount(ActivityLogKind kind) const
{
    return m_model.activityCount(kind);
}

ModelTransferStripSource::ModelTransferStripSource(IPSWViewModel& model) : m_model(model) {}

bool ModelTransferStripSource::hasPausedTransfers() const
{
    return m_model.transferSummary().hasPausedTransfers();
}

double ModelTransferStripSource::overallTransferProgress() const
{
    return m_model.transferSummary().overallTransferProgress();
}

QString ModelTransferStripSource::overallProgressSummary() const
{
    return m_model.transferSummary().overallProgressSummary();
}

QString ModelTransferStripSource::transferByteSummary() const
{
    return m_model.transferSummary().transferByteSummary();
}

QStringList ModelTransferStripSource::devicesWithCancellableTransfers() const
{
    QStringList ids;
    for (const IPSWDevice& device : m_model.transferSummary().activeTransferTasks())
        ids.append(device.identifier);
    return ids;
}

std::optional<DownloadState> ModelTransferStripSource::downloadState(const QString& deviceId) const
{
    // The lookup inserts nothing for an unknown device. Such a device gives nullopt, which the
    // caller can tell apart from a real state.
    const auto task = m_model.downloadTasks().constFind(deviceId);
    if (task == m_model.downloadTasks().constEnd())
        return std::nullopt;
    return task->state;
}

void ModelTransferStripSource::pauseAllTransfers()
{
    // The queue is optional; without one the request is dropped.
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->transfers().pauseAllTransfers();
}

void ModelTransferStripSource::resumeAllTransfers()
{
    if (DownloadQueue* queue = m_model.downloadQueue())
        queue->transfers().resumeAllTransfers();
}

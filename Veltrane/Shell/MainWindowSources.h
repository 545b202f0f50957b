#pragma once

#include "Shell/Kit/TransferStripSource.h"
#include "Shell/Kit/WorkspaceBadgeSource.h"

#include <QPointer>

class ConnectedDeviceHub;
class IPSWViewModel;

// The sidebar's counts, read from the application model and the device hub (none: no
// devices attached) at the moment they are asked for.
class ModelBadgeSource final : public WorkspaceBadgeSource
{
public:
    ModelBadgeSource(const IPSWViewModel& model, const ConnectedDeviceHub* hub);

    int firmwareUpdatesAvailableCount() const override;
    int selectedDeviceCount() const override;
    int plansNeedingAttentionCount() const override;
    int attachedDeviceSessionCount() const override;
    int activeTransferCount() const override;
    int libraryRecordCount() const override;
    int activityCount(ActivityLogKind kind) const override;

private:
    const IPSWViewModel& m_model;
    QPointer<const ConnectedDeviceHub> m_hub;
};

// The transfer strip's view of the application model and its two bulk actions.
class ModelTransferStripSource final : public TransferStripSource
{
public:
    explicit ModelTransferStripSource(IPSWViewModel& model);

    bool hasPausedTransfers() const override;
    double overallTransferProgress() const override;
    QString overallProgressSummary() const override;
    QString transferByteSummary() const override;
    QStringList devicesWithCancellableTransfers() const override;
    std::optional<DownloadState> downloadState(const QString& deviceId) const override;
    void pauseAllTransfers() override;
    void resumeAllTransfers() override;

private:
    IPSWViewModel& m_model;
};

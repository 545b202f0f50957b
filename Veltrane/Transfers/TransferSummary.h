#pragma once

#include "Model/DeviceDownloadTask.h"
#include "Model/IPSWDevice.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The condensed view of the download tasks that the transfer strip, the transfers page,
// the overview, the status item, the Downloads menu and the badge show. Computed afresh
// from the tasks on every read; never cached. Active means downloading, queued or
// verifying; transferring adds paused. Fractions are clamped to 0…1 (NaN as 0) where they
// are shown or averaged; byte sums saturate. Pure; any thread.
class TransferSummary
{
public:
    explicit TransferSummary(QMap<QString, DeviceDownloadTask> tasks) : m_tasks(std::move(tasks)) {}

    int activeTransferCount() const;
    bool hasActiveTransfers() const;
    bool hasPausedTransfers() const;
    // The devices of every transferring task, by name in plain text order.
    QList<IPSWDevice> devicesWithActiveTransfers() const;
    // The devices cancel-all stops (downloading, queued or paused; not verifying), by name.
    QList<IPSWDevice> activeTransferTasks() const;
    int failedDownloadBadgeCount() const;
    // Mean progress of the active tasks: downloading its fraction, verifying 0.99, queued 0.
    double overallTransferProgress() const;
    // "detail.global_progress" with the active count and the truncated percentage.
    QString overallProgressSummary() const;
    // Sums over every task that has progress details, whatever its state.
    qint64 activeTransferReceivedBytes() const;
    qint64 activeTransferTotalBytes() const;
    double activeTransferRate() const;
    // "1.2 GB / 6.4 GB — 12.3 MB/s"; empty while nothing is expected.
    QString transferByteSummary() const;
    // One status line per task that has one, in plain text order.
    QStringList activeTransferTitles() const;

    // "iPhone 15 — 42%" (truncated), "iPhone 15 — Queued", …; none for idle, completed
    // and failed tasks.
    static std::optional<QString> transferStatusTitle(const DeviceDownloadTask& task);
    // The state of the task stored under the device's identifier; idle without one.
    static DownloadState downloadState(const QMap<QString, DeviceDownloadTask>& tasks, const IPSWDevice& device);

private:
    QMap<QString, DeviceDownloadTask> m_tasks;
};

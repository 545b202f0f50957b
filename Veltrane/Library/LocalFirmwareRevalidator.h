#pragma once

#include "Library/LocalFirmwareCheck.h"
#include "Library/LocalFirmwareChecker.h"
#include "Model/ActivityLogKind.h"
#include "Model/DeviceDownloadTask.h"
#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Reconciles the download tasks with the files on disk after a library scan: a completed
// download whose file vanished or is wrong becomes failed (with one error entry in the
// activity log), and a task of any other state whose file proves complete at its planned
// destination becomes completed, silently. Main thread.
class LocalFirmwareRevalidator
{
public:
    using TaskMap = QMap<QString, DeviceDownloadTask>;

    // The model's side of a revalidation; every member is required.
    struct Model
    {
        // The tasks as they are now.
        std::function<TaskMap()> downloadTasks;
        // Stores the changed task (through the model's change accessor).
        std::function<void(const DeviceDownloadTask& task)> storeTask;
        std::function<void(ActivityLogKind kind, const QString& deviceIdentifier, const QString& title,
                           const QString& message)>
            appendActivity;
        // Where a download of the build is put; nothing when no destination can be planned.
        std::function<std::optional<QUrl>(const IPSWFirmware& firmware)> plannedDestination;
    };

    // The task after `answer`, or nothing when it stays as it is (see the class comment):
    // complete turns a task that is not completed into completed(answer.file()) without an
    // error text; incomplete turns a completed task into failed(reason) with the reason as
    // its error text; everything else changes nothing.
    static std::optional<DeviceDownloadTask> reconciled(const DeviceDownloadTask& task,
                                                        const LocalFirmwareCheck& answer);

    // Checks every task of a copy of the model's tasks, with digest verification when
    // `force`: at its completed file, else at its planned destination (a task without one
    // is skipped). A task that changed during its check is left alone. Stops before the
    // next task once `token` is cancelled. `checker` must outlive the call.
    static QCoro::Task<void> revalidateCompletedDownloads(LocalFirmwareChecker& checker, Model model, bool force,
                                                          Async::CancellationToken token);
};

/*
 * Walks a snapshot of the download tasks one by one, asks the checker about each task's file and
 * stores only the changes that the answer proves. reconciled makes the decision without touching
 * the model; revalidateCompletedDownloads hands it the task as it stands after the check, because
 * the model may change while a check is suspended.
 */
#include "Library/LocalFirmwareRevalidator.h"

#include "Support/L10n/L10n.h"

std::optional<DeviceDownloadTask> LocalFirmwareRevalidator::reconciled(const DeviceDownloadTask& task,
                                                                       const LocalFirmwareCheck& answer)
{
    const bool wasCompleted = task.state.is(DownloadState::Kind::completed);
    switch (answer.kind()) {
    case LocalFirmwareCheck::Kind::complete: {
        if (wasCompleted)
            return std::nullopt; // the stored URL stays, even if it differs
        DeviceDownloadTask changed = task;
        changed.state = DownloadState::completed(answer.file());
        changed.lastErrorDescription.reset();
        return changed;
    }
    case LocalFirmwareCheck::Kind::incomplete: {
        if (!wasCompleted)
            return std::nullopt;
        DeviceDownloadTask changed = task;
        changed.state = DownloadState::failed(answer.reason());
        changed.lastErrorDescription = answer.reason();
        return changed;
    }
    case LocalFirmwareCheck::Kind::unverified:
    case LocalFirmwareCheck::Kind::inconclusive: return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<void> LocalFirmwareRevalidator::revalidateCompletedDownloads(LocalFirmwareChecker& checker, Model model,
                                                                         bool force, Async::CancellationToken token)
{
    const TaskMap snapshot = model.downloadTasks();
    for (const DeviceDownloadTask& task : snapshot) {
        if (token.isCancelled())
            co_return;
        std::optional<QUrl> location;
        if (task.state.is(DownloadState::Kind::completed))
            location = task.state.url();
        else
            location = model.plannedDestination(task.firmware);
        if (!location)
            continue;

        // `force` becomes verifyDigest. Without it, an unfinished task can become completed only
        // through the checker's cache or ledger, since an unverified answer changes nothing.
        const LocalFirmwareCheck answer = co_await checker.checkLocalFirmware(task.firmware, *location, force, token);
        if (token.isCancelled())
            co_return;

        // A task that changed during the check is left to whoever changed it.
        const TaskMap current = model.downloadTasks();
        // Looks the task up again by id, as it may be gone. Only the state is compared; other
        // fields changed meanwhile survive because reconciled copies the current task, not the
        // snapshot's.
        const auto now = current.constFind(task.id);
        if (now == current.cend() || !(now->state == task.state))
            continue;
        std::optional<DeviceDownloadTask> changed = reconciled(*now, answer);
        if (!changed)
            continue;
        model.storeTask(*changed);
        // An incomplete answer gets this far only for a task that was completed, so a task already
        // failed is not logged again by the next run.
        if (answer.kind() == LocalFirmwareCheck::Kind::incomplete)
            model.appendActivity(ActivityLogKind::error, task.id,
                                 L10n::tr(QStringLiteral("activity.local_firmware_unusable.title")), answer.reason());
    }
}

/*
 * Runs one device install at a time and feeds the confirmation dialog with the requests that wait
 * behind it. A started task goes through performInstall, which copies the installer's progress
 * stream into the model, logs the outcome and may delete the installed file; the same task then
 * presents the next request. The model's isInstalling flag is the lock that queueing, presenting
 * and installing all consult. Coroutines hold a QPointer to the controller and test it after each
 * suspension before touching members, since the controller can be destroyed while they wait.
 */
#include "Transfers/InstallController.h"

#include "Devices/InstallError.h"
#include "Devices/InstallRun.h"
#include "Devices/NormalizedECID.h"
#include "Library/FirmwareRemover.h"
#include "LibraryUpkeep/LocalLibraryOperations.h"
#include "Settings/AppSettings.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/NextTurn.h"
#include "Support/L10n/L10n.h"
#include "Support/Problems/ErrorDescription.h"

#include <QDir>
#include <QPointer>

#include <exception>
#include <optional>

namespace {

using Async::isCancellation;

// The clean-up is purely textual, so "/a/./b/../c.ipsw" and "/a/c.ipsw" compare equal, but
// symbolic links aren't resolved.
QString standardizedPath(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

// An empty factory is replaced here, so performInstall can call m_installer without testing it.
InstallController::InstallController(InstallHost& model, PostDownloadServices::InstallerFactory installer,
                                     FirmwareRemover::BeforeRemoval beforeRemoval)
    : m_model(model),
      m_installer(installer ? std::move(installer) : unavailableInstallerFactory()),
      m_beforeRemoval(std::move(beforeRemoval))
{
}

PostDownloadServices::InstallerFactory InstallController::unavailableInstallerFactory()
{
    return [](QUrl, std::optional<QString>, std::optional<QString>, std::optional<QString>) {
        auto channel = std::make_shared<InstallRun::Channel>();
        channel->markRunFinished();
        // The error travels through the run's channel, so performInstall reports a missing tool
        // along the same path as a failed install.
        channel->fail(std::make_exception_ptr(InstallError::cfgutilNotFound()));
        return InstallRun(std::move(channel));
    };
}

// --- Confirmation queue ------------------------------------------------------------------

void InstallController::queueInstallRequest(const PendingInstallRequest& request)
{
    if (!m_model.pendingInstall() && !m_model.isInstalling())
        m_model.setPendingInstall(request);
    else
        m_queued.append(request);
}

void InstallController::presentNextQueuedInstall()
{
    // A task whose install was refused also ends up here while the first install still runs; this
    // check keeps it from opening the dialog early.
    if (m_model.isInstalling())
        return;
    if (m_queued.isEmpty())
        m_model.setPendingInstall(std::nullopt);
    else
        m_model.setPendingInstall(m_queued.takeFirst());
}

// --- Running an install ------------------------------------------------------------------

InstallTaskHandle InstallController::startInstall(const PendingInstallRequest& request)
{
    const bool wasInstalling = m_model.isInstalling();
    Async::CancellationToken token;
    // The lambda's copy of the token and the one moved into the handle below belong together:
    // cancelling the handle is what the running install sees.
    Async::SharedTask<void> task([self = QPointer(this), request, token]() -> QCoro::Task<void> {
        // Started like any other task: after the caller's own work on this turn.
        co_await Async::nextTurn();
        if (!self)
            co_return;
        co_await self->performInstall(request, token);
        if (self)
            self->presentNextQueuedInstall();
    });
    InstallTaskHandle handle(std::move(task), std::move(token));
    if (!wasInstalling)
        m_installTask = handle;
    return handle;
}

QCoro::Task<void> InstallController::performInstall(PendingInstallRequest request, Async::CancellationToken token)
{
    // Awaiting doesn't keep the controller alive, so this guarded pointer tells after each
    // resumption whether members may still be used.
    QPointer self(this);
    // The check and the set below have no suspension between them: two installs never overlap.
    if (m_model.isInstalling()) {
        log(ActivityLogKind::warning, request, L10n::tr(QStringLiteral("activity.install.already_running")));
        co_return;
    }
    m_model.setIsInstalling(true);
    m_model.setInstallingDeviceName(request.deviceName);
    m_model.setInstallingECID(request.preferredECID.isEmpty() ? std::nullopt : normalizedECID(request.preferredECID));
    m_model.setInstallProgress(std::nullopt);
    log(ActivityLogKind::info, request, L10n::tr(QStringLiteral("activity.install.started")));

    std::exception_ptr failure;
    try {
        // The ECID goes to the installer as typed; the installer compares it normalised.
        InstallRun run =
            m_installer(request.fileURL, request.deviceIdentifier,
                        request.preferredECID.isEmpty() ? std::nullopt : std::optional<QString>(request.preferredECID),
                        request.expectedSHA256);
        while (true) {
            std::optional<InstallProgress> progress = co_await run.next(token);
            // This has to come before the progress is stored, because m_model is reached through
            // the controller.
            if (!self)
                co_return;
            if (!progress)
                break;
            m_model.setInstallProgress(std::move(progress));
        }
    } catch (...) {
        // The exception is only stored here, so that the check for a destroyed controller comes
        // before any reporting; a throwing next() skips the check inside the loop.
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    // Only a cancellation error together with a cancelled token counts as the user's cancel. A
    // different error that arrives after cancelling is still shown and logged as a failure.
    if (failure && !(token.isCancelled() && isCancellation(failure))) {
        const QString description = describeError(failure);
        m_model.setInstallProgress(InstallProgress::failed(description));
        log(ActivityLogKind::error, request, L10n::tr(QStringLiteral("activity.install.failed %@"), description));
    } else if (token.isCancelled()) {
        // cancelInstall has already cleared the strip, but progress delivered before the stream
        // stopped may have filled it again. A stream that ends normally after a cancel also lands
        // here, so its file isn't deleted.
        clearStrip();
        log(ActivityLogKind::warning, request, L10n::tr(QStringLiteral("activity.install.cancelled")));
    } else {
        log(ActivityLogKind::success, request, L10n::tr(QStringLiteral("activity.install.done")));
        if (request.deleteAfterInstall) {
            co_await deleteInstalledFile(request);
            if (!self)
                co_return;
        }
    }
    // The flag is released only after the optional deletion, so no other install can start while
    // the file is being removed. startInstall's task presents the next request after this, and
    // would be turned away if the flag were still set.
    m_model.setIsInstalling(false);
}

QCoro::Task<void> InstallController::deleteInstalledFile(PendingInstallRequest request)
{
    const QString path = standardizedPath(request.fileURL);
    for (const LocalFirmwareRecord& record : m_model.downloadedFirmware()) {
        if (standardizedPath(record.location) == path) {
            // Returning straight after the delete means the loop never continues over a list that
            // the deletion may have changed.
            m_model.deleteLocalFirmware(record);
            co_return;
        }
    }

    // Not in the library list: the policy decides, and refuses anything outside the
    // managed folders or that is not a regular firmware file.
    QPointer self(this);
    LocalFirmwareRecord file;
    file.id = path;
    file.fileName = request.fileURL.fileName();
    file.location = QUrl::fromLocalFile(path);
    file.deviceIdentifier = request.deviceIdentifier;
    // The delete mode is read before the removal suspends, so a settings change made meanwhile
    // doesn't affect this file.
    const bool permanently = m_model.settings().deleteMode() == DeleteMode::permanent;
    QList<LocalFirmwareRecord> files;
    files.append(file);
    const FirmwareRemovalOutcome outcome = co_await FirmwareRemover::removeInBackground(
        std::move(files), permanently, m_model.allManagedFirmwareDirectories(), m_beforeRemoval);
    if (!self)
        co_return;
    if (!outcome.failures.isEmpty()) {
        // Only one file was handed over, so the first failure is enough; the cached proof and the
        // library list are left as they were.
        log(ActivityLogKind::error, request, outcome.failures.first());
        co_return;
    }
    m_model.forgetVerifiedFile(path);
    m_model.requestLibraryRefresh();
}

// --- The progress strip ------------------------------------------------------------------

void InstallController::cancelInstall()
{
    const std::optional<InstallProgress>& progress = m_model.installProgress();
    if (!progress)
        return;
    switch (progress->kind) {
    case InstallProgress::Kind::erasing:
    case InstallProgress::Kind::restoring:
    case InstallProgress::Kind::verifying: return;
    default: break;
    }
    // Cancelling only signals the task. isInstalling stays true until performInstall resumes and
    // finishes, so a request queued in between waits and is presented by the ending task.
    m_installTask.cancel();
    m_installTask = {};
    clearStrip();
}

void InstallController::dismissInstallProgress()
{
    const std::optional<InstallProgress>& progress = m_model.installProgress();
    if (!progress)
        return;
    // Progress of any other kind means the install may still be under way, and dropping the handle
    // then would leave cancelInstall with nothing to cancel.
    switch (progress->kind) {
    case InstallProgress::Kind::completed:
    case InstallProgress::Kind::failed:
    case InstallProgress::Kind::noDeviceFound:
        clearStrip();
        m_installTask = {};
        return;
    default: return;
    }
}

// isInstalling is deliberately left alone: performInstall owns it, and resetting it here would let
// a second install start while the first is still winding down.
void InstallController::clearStrip()
{
    m_model.setInstallProgress(std::nullopt);
    m_model.setInstallingDeviceName(std::nullopt);
    m_model.setInstallingECID(std::nullopt);
}

void InstallController::log(ActivityLogKind kind, const PendingInstallRequest& request, const QString& message)
{
    m_model.appendActivity(kind, request.deviceIdentifier, request.deviceName, message);
}

#pragma once

#include "Devices/PendingInstallRequest.h"
#include "Library/FirmwareRemover.h"
#include "Model/ActivityLogKind.h"
#include "Support/Async/CancellationToken.h"
#include "Transfers/InstallHost.h"
#include "Transfers/InstallTaskHandle.h"
#include "Transfers/PostDownloadServices.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

// The device installs of the application model: the requests that wait for the user's
// confirmation, the one install that may run at a time, and the progress strip's cancel
// and dismiss. The published values it writes are the model's (isInstalling,
// installProgress, installingDeviceName, installingECID, pendingInstall); the queue behind
// the confirmation dialog and the running install's task are kept here. Outcomes go to the
// activity log only. Nothing of it is saved.
//
// Main thread; owned by the model. Work in flight checks after every suspension that the
// controller still exists and otherwise ends without touching anything.
class InstallController : public QObject
{
    Q_OBJECT

public:
    // `installer` none: unavailableInstallerFactory(); `beforeRemoval` runs in the permanent
    // delete of an installed file that is not in the library list, just before the unlink.
    InstallController(InstallHost& model, PostDownloadServices::InstallerFactory installer,
                      FirmwareRemover::BeforeRemoval beforeRemoval = {});

    // Installs without a tool: each run ends at once with InstallError::cfgutilNotFound.
    static PostDownloadServices::InstallerFactory unavailableInstallerFactory();

    // Requests waiting for the confirmation dialog, oldest first.
    const QList<PendingInstallRequest>& queuedInstallRequests() const { return m_queued; }
    // The task of the install started while none ran; empty after cancel or dismiss.
    const InstallTaskHandle& installTask() const { return m_installTask; }

    // Shows the request in the confirmation dialog (pendingInstall) when nothing is shown
    // and no install runs; otherwise queues it.
    void queueInstallRequest(const PendingInstallRequest& request);
    // Shows the oldest queued request, or clears the dialog when none waits. Nothing while
    // an install runs.
    void presentNextQueuedInstall();
    // Starts a task that, on the next turn, runs performInstall() and then shows the next
    // queued request. The handle is kept as installTask() only when no install ran at the
    // call (a second install keeps pointing at the first); whether one runs is read now,
    // not when the task runs.
    InstallTaskHandle startInstall(const PendingInstallRequest& request);
    // One install to its end; throws nothing. Refused (logged, dropped) while another runs.
    // `token` is the task's: cancelling it stops the installer and ends as cancelled.
    QCoro::Task<void> performInstall(PendingInstallRequest request, Async::CancellationToken token);
    // The strip's cancel: nothing while nothing is shown or while the device is being
    // erased, restored or verified (stopping then could leave it unusable); otherwise the
    // install task is cancelled and the strip cleared.
    void cancelInstall();
    // Clears a finished install (completed, failed, no device found) from the strip, without
    // cancelling anything; nothing in any other state.
    void dismissInstallProgress();

private:
    // After a successful install: the library's own delete for a listed file, otherwise
    // the managed-file policy's removal (which refuses anything outside the library).
    QCoro::Task<void> deleteInstalledFile(PendingInstallRequest request);
    void clearStrip();
    void log(ActivityLogKind kind, const PendingInstallRequest& request, const QString& message);

    // The application model, seen through its host.
    InstallHost& m_model;
    PostDownloadServices::InstallerFactory m_installer;
    FirmwareRemover::BeforeRemoval m_beforeRemoval;
    QList<PendingInstallRequest> m_queued;
    InstallTaskHandle m_installTask;
};

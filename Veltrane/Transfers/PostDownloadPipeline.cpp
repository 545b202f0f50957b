/*
 * Carries one finished download through up to three optional steps, in order: compress, copy to
 * iCloud, install. schedule() freezes the settings into a Snapshot and registers a callable; run()
 * later awaits the steps one at a time. The file URL is threaded through them, so the iCloud step
 * copies the compressed file when there is one. Control comes back to run() after every
 * suspension, and the weak host pointer has to be tested there before anything uses it again.
 */
#include "Transfers/PostDownloadPipeline.h"

#include "Devices/PendingInstallRequest.h"
#include "Downloads/FirmwareCompressor.h"
#include "Downloads/ICloudDestinationError.h"
#include "Downloads/PostDownloadCoordinator.h"
#include "Settings/AppSettings.h"
#include "Support/L10n/L10n.h"
#include "Support/Problems/ErrorDescription.h"
#include "Transfers/InstallTaskHandle.h"
#include "Transfers/TransfersHost.h"

#include <QFileInfo>

#include <exception>

// Copies device, firmware and settings by value, so a setting changed while the work waits or runs
// has no effect on it.
std::optional<PostDownloadPipeline::Snapshot> PostDownloadPipeline::snapshot(const TransfersHost& model,
                                                                             const IPSWDevice& device,
                                                                             const IPSWFirmware& firmware,
                                                                             const QUrl& fileURL)
{
    const AppSettings& settings = model.settings();
    Snapshot taken{device,
                   firmware,
                   fileURL,
                   settings.compressionAlgorithm(),
                   settings.copyToiCloudDrive(),
                   settings.autoInstallerSettings(),
                   model.isRunningUnattended()};
    // One enabled step is enough to keep the snapshot: with algorithm none, the copy on and
    // auto-install off, run() goes straight to copyToICloud().
    if (taken.algorithm == CompressionAlgorithm::none && !taken.copyToICloud && !taken.install.enableAutoInstall)
        return std::nullopt;
    return taken;
}

void PostDownloadPipeline::schedule(const std::weak_ptr<TransfersHost>& host, const IPSWDevice& device,
                                    const IPSWFirmware& firmware, const QUrl& fileURL)
{
    // The strong pointer lives only for this call; the callable registered below keeps a weak one,
    // so waiting work does not keep the host alive.
    const std::shared_ptr<TransfersHost> model = host.lock();
    if (!model)
        return;
    std::optional<Snapshot> taken = snapshot(*model, device, firmware, fileURL);
    if (!taken)
        return;
    // run() takes both arguments by value, so its coroutine frame owns copies and does not depend
    // on how long this lambda lives.
    model->postDownloads().schedule([owner = host, taken = std::move(*taken)] { return run(owner, taken); });
}

// The steps receive the snapshot by reference into this frame. That holds because each step is
// awaited before run() goes on; a step started without awaiting could outlive it.
QCoro::Task<void> PostDownloadPipeline::run(std::weak_ptr<TransfersHost> model, Snapshot snapshot)
{
    // The host may have gone between registration and the first turn.
    if (model.expired())
        co_return;
    QUrl currentFile = snapshot.fileURL;
    if (snapshot.algorithm != CompressionAlgorithm::none) {
        // On a failed compression this is the same URL that went in, so the next step works on the
        // plain download.
        currentFile = co_await compress(model, snapshot, currentFile);
        // The steps dereference model.lock() on entry without testing it, so this check must stay
        // between one step and the next.
        if (model.expired())
            co_return;
    }
    if (snapshot.copyToICloud) {
        co_await copyToICloud(model, snapshot, currentFile);
        if (model.expired())
            co_return;
    }
    if (snapshot.install.enableAutoInstall)
        co_await install(model, snapshot);
}

// The host must be alive on entry. The result is always a usable file URL for the next step: the
// compressed copy, or the given file when compression fails or leaves no output.
QCoro::Task<QUrl> PostDownloadPipeline::compress(std::weak_ptr<TransfersHost> model, const Snapshot& snapshot,
                                                 QUrl file)
{
    log(*model.lock(), snapshot, ActivityLogKind::info,
        L10n::tr(QStringLiteral("activity.compression.started %@"),
                 CompressionAlgorithms::title(snapshot.algorithm).text()));
    // The exception is kept instead of logged in the handler, so that the host's expiry is tested
    // first however the work ended.
    std::exception_ptr failure;
    try {
        // A copy of the callable: the model may go while its work is suspended.
        if (const PostDownloadServices::Compress compressor = model.lock()->postDownloadServices().compress) {
            co_await compressor(file, snapshot.algorithm);
        } else {
            // Lives in the coroutine frame, so it lasts until the await below has finished.
            FirmwareCompressor live(ToolPaths(), model.lock()->firmwareFolders());
            co_await live.compress(file, snapshot.algorithm);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (model.expired())
        co_return file;
    if (failure) {
        log(*model.lock(), snapshot, ActivityLogKind::warning,
            L10n::tr(QStringLiteral("activity.compression.failed %@"), describeError(failure)));
        co_return file;
    }
    // The compressor writes under a temporary name and renames into place only when the
    // copy is complete, so a file at the final name is a whole one.
    const std::optional<QUrl> compressed = FirmwareCompressor::compressedFileURL(file, snapshot.algorithm);
    // No name for the output, or no regular file under it, falls back to the input file without a
    // log entry.
    if (!compressed || !QFileInfo(compressed->toLocalFile()).isFile())
        co_return file;
    log(*model.lock(), snapshot, ActivityLogKind::success,
        L10n::tr(QStringLiteral("activity.compression.done %@"), compressed->fileName()));
    co_return *compressed;
}

// The URL returned by the copy service is not used; a failure ends in a warning and does not reach
// run(), so the install still follows.
QCoro::Task<void> PostDownloadPipeline::copyToICloud(std::weak_ptr<TransfersHost> model, const Snapshot& snapshot,
                                                     QUrl file)
{
    std::exception_ptr failure;
    try {
        const PostDownloadServices::CopyToICloud copy = model.lock()->postDownloadServices().copyToICloud;
        // Thrown into the handler below, so a missing service is logged the same way as a copy
        // that failed.
        if (!copy)
            throw ICloudDestinationError::containerNotFound();
        co_await copy(file);
    } catch (...) {
        failure = std::current_exception();
    }
    // No suspension follows, so one strong pointer can serve both log calls.
    const std::shared_ptr<TransfersHost> host = model.lock();
    if (!host)
        co_return;
    if (failure)
        log(*host, snapshot, ActivityLogKind::warning,
            L10n::tr(QStringLiteral("activity.icloud.failed %@"), describeError(failure)));
    else
        log(*host, snapshot, ActivityLogKind::success, L10n::tr(QStringLiteral("activity.icloud.done")));
}

QCoro::Task<void> PostDownloadPipeline::install(std::weak_ptr<TransfersHost> model, const Snapshot& snapshot)
{
    // Tested before the confirmation setting, so an unattended run does not even queue a request.
    if (snapshot.unattended) {
        log(*model.lock(), snapshot, ActivityLogKind::warning,
            L10n::tr(QStringLiteral("activity.install.skipped_unattended")));
        co_return;
    }
    PendingInstallRequest request;
    request.deviceIdentifier = snapshot.device.identifier;
    request.deviceName = snapshot.device.name;
    request.fileURL = snapshot.fileURL; // never the compressed copy
    request.preferredECID = snapshot.install.preferredECID;
    request.deleteAfterInstall = snapshot.install.deleteAfterInstall;
    request.expectedSHA256 = snapshot.firmware.sha256sum;
    if (snapshot.install.requireConfirmationBeforeInstall) {
        const std::shared_ptr<TransfersHost> host = model.lock();
        host->queueInstallRequest(request);
        log(*host, snapshot, ActivityLogKind::info, L10n::tr(QStringLiteral("activity.install.awaiting_confirmation")));
        co_return;
    }
    // The pipeline stays registered until the install it started has ended.
    const InstallTaskHandle task = model.lock()->startInstall(request);
    // The temporary strong pointer used to start the install is already released, so the host can
    // go during this wait; nothing after it touches the host.
    co_await task.finished();
}

// Needs a live host. In calls passing *model.lock(), the temporary pointer lasts until the whole
// call has ended.
void PostDownloadPipeline::log(TransfersHost& model, const Snapshot& snapshot, ActivityLogKind kind,
                               const QString& message)
{
    model.appendActivity(kind, snapshot.device.identifier, snapshot.device.name, message);
}

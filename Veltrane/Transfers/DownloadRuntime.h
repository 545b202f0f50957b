#pragma once

#include "Support/Async/CancellationToken.h"
#include "Support/Async/TaskHandle.h"
#include "Transfers/DownloadRuntimePhase.h"

#include <QUuid>

#include <memory>
#include <optional>

class FirmwareDownloadExecuting;

// A piece of asynchronous work that belongs to one download: its handle and the token
// that stops it. Cancelling the work cancels the token; the work sees it at its next check.
struct DownloadRuntimeWork
{
    Async::CancellationToken token;
    std::shared_ptr<Async::TaskHandle<void>> handle;

    void cancel() const { token.cancel(); }
};

// The in-memory record of one admitted download: its incarnation, its phase and the work
// and engine that belong to it. Never saved.
struct DownloadRuntime
{
    // A fresh value on every admission, kept across the retries of that admission.
    QUuid generation;
    DownloadRuntimePhase phase = DownloadRuntimePhase::queued;
    std::optional<DownloadRuntimeWork> workerTask;
    std::optional<DownloadRuntimeWork> retryTask;
    std::optional<DownloadRuntimeWork> controlTask;
    // An attempt of this admission failed its digest check and was tried again.
    bool retriedAfterDigestMismatch = false;
    // The engine of the running attempt, compared by identity.
    std::shared_ptr<FirmwareDownloadExecuting> executor;
};

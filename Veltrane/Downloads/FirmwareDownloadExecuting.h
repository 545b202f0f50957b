#pragma once

#include "Downloads/FirmwareDownloadEvent.h"
#include "Downloads/FirmwareDownloadPauseResult.h"
#include "Downloads/FirmwareDownloadPlan.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

// What the owner of one attempt has settled before it hands the attempt to an engine: the
// plan it made, and whether it has already looked at the plan's destination and found no
// verified copy of the build there (a missing file, or one of the wrong size or digest).
struct FirmwareDownloadAttempt
{
    FirmwareDownloadPlan plan;
    bool destinationHasNoVerifiedFile = false;
};

// The download engine as its owner (the view model's queue) holds it: one download at a
// time, with pause and cancel. Each caller of run and pause is answered exactly once.
class FirmwareDownloadExecuting
{
public:
    using EventHandler = std::function<void(const FirmwareDownloadEvent&)>;

    virtual ~FirmwareDownloadExecuting() = default;

    // Downloads (or finds already in place) the verified file of `firmware`; main thread.
    // Cancelling `token` cancels the operation.
    virtual QCoro::Task<QUrl> run(IPSWFirmware firmware, std::optional<QByteArray> resumeData, EventHandler handler,
                                  Async::CancellationToken token = {}) = 0;
    // The same with the owner's plan (no second plan is made) and, when the owner has found
    // no verified copy at the destination, no second look at it. An engine that cannot use
    // the plan runs as run() does.
    virtual QCoro::Task<QUrl> runAttempt(FirmwareDownloadAttempt attempt, IPSWFirmware firmware,
                                         std::optional<QByteArray> resumeData, EventHandler handler,
                                         Async::CancellationToken token = {})
    {
        (void)attempt;
        return run(std::move(firmware), std::move(resumeData), std::move(handler), std::move(token));
    }
    virtual QCoro::Task<FirmwareDownloadPauseResult> pause() = 0;
    // True when the operation is gone or was stopped; false while it is being verified.
    virtual bool cancel(const QUuid& operationID) = 0;
    // The operation in flight; none when idle.
    virtual std::optional<QUuid> operationID() const = 0;
};

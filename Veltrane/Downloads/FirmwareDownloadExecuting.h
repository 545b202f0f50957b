#pragma once

#include "Downloads/FirmwareDownloadEvent.h"
#include "Downloads/FirmwareDownloadPauseResult.h"
#include "Support/Async/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

struct IPSWFirmware;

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
    virtual QCoro::Task<FirmwareDownloadPauseResult> pause() = 0;
    // True when the operation is gone or was stopped; false while it is being verified.
    virtual bool cancel(const QUuid& operationID) = 0;
    // The operation in flight; none when idle.
    virtual std::optional<QUuid> operationID() const = 0;
};

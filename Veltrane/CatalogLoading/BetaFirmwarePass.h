#pragma once

#include "CatalogLoading/CatalogLoadingHost.h"
#include "Catalogue/CatalogPreloader.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The second pass of a catalogue load that completes the beta builds: every device's
// loader call, in batches of the policy's concurrency (at least one), each call within the
// request time-out and the whole pass within the policy's maximum duration. What came back
// in time replaces the model's `betaFirmwares` as a whole, and a pass that missed a device
// says so in `catalogLoadWarning` unless the load set a notice already. Main thread.
class BetaFirmwarePass
{
public:
    using Loader = std::function<QCoro::Task<QList<IPSWFirmware>>(QString identifier)>;
    using Answer = std::pair<QString, std::optional<QList<IPSWFirmware>>>;

    BetaFirmwarePass() = delete;

    // Reports itself as the phase `betas` (counts per batch) while a progress record is
    // present. Stops between batches when `token` is cancelled or `alive` expired (then
    // nothing is published). Never throws.
    static QCoro::Task<void> run(CatalogLoadingHost& host, std::weak_ptr<void> alive, QList<IPSWDevice> devices,
                                 Loader loader, CatalogPreloader::Policy policy, std::shared_ptr<Async::Clock> clock,
                                 Async::CancellationToken token);

    // One device's call: the list, or none when it failed, timed out, was cancelled or the
    // deadline (an instant of `clock`) had passed. The call is limited to the smaller of
    // the time left and `requestTimeout`.
    static QCoro::Task<Answer> fetchBetaFirmware(QString identifier, Loader loader, Async::Clock::Duration deadline,
                                                 Async::Clock::Duration requestTimeout,
                                                 std::shared_ptr<Async::Clock> clock, Async::CancellationToken token);
};

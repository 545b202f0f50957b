/*
 * Fetches the beta builds of a device list batch by batch and hands the host one finished map.
 * run() starts a fetchBetaFirmware() call for each device of a batch, waits for the whole batch,
 * gathers the lists that arrived and then moves the progress count. A failed call comes back as an
 * answer without a list, so it costs one device and not the batch. The host is a plain reference,
 * so `alive` has to be checked after every wait before the host is touched.
 */
#include "CatalogLoading/BetaFirmwarePass.h"

#include "Catalogue/CatalogRequestRace.h"
#include "Support/Async/WhenAll.h"
#include "Support/L10n/L10n.h"

#include <algorithm>
#include <vector>

QCoro::Task<void> BetaFirmwarePass::run(CatalogLoadingHost& host, std::weak_ptr<void> alive, QList<IPSWDevice> devices,
                                        Loader loader, CatalogPreloader::Policy policy,
                                        std::shared_ptr<Async::Clock> clock, Async::CancellationToken token)
{
    // Three assignments, each seen by the progress observer.
    if (host.catalogLoadProgress())
        host.modifyCatalogLoadProgress(
            [](std::optional<CatalogLoadProgress>& progress) { progress->phase = CatalogLoadProgress::Phase::betas; });
    if (host.catalogLoadProgress())
        host.modifyCatalogLoadProgress(
            [](std::optional<CatalogLoadProgress>& progress) { progress->unitsCompleted = 0; });
    if (host.catalogLoadProgress())
        host.modifyCatalogLoadProgress(
            [&](std::optional<CatalogLoadProgress>& progress) { progress->unitsTotal = devices.size(); });

    CatalogLoadingHost::BetaFirmwareMap result;
    qsizetype processed = 0;
    // The clock's readings and the deadline are both durations on the same scale, so they compare
    // directly.
    const Async::Clock::Duration deadline = clock->now() + policy.maximumDuration;
    const Async::Clock::Duration requestTimeout = policy.requestTimeout;
    // At least one, since a batch of zero would never move `processed` on. With a limit of 4, ten
    // devices go out as 4, 4 and 2.
    const qsizetype batchLimit = std::max(1, policy.concurrency);
    // Cancellation or a passed deadline only ends the loop; the lists gathered so far are still
    // published below.
    while (processed < devices.size() && clock->now() < deadline && !token.isCancelled()) {
        const qsizetype batch = std::min(batchLimit, devices.size() - processed);
        std::vector<QCoro::Task<Answer>> calls;
        calls.reserve(std::size_t(batch));
        for (qsizetype i = processed; i < processed + batch; ++i)
            calls.push_back(fetchBetaFirmware(devices[i].identifier, loader, deadline, requestTimeout, clock, token));
        auto answers = Async::whenAll(std::move(calls));
        const QList<Answer> ended = co_await std::move(answers);
        if (alive.expired())
            co_return;
        for (const Answer& answer : ended)
            if (answer.second)
                result.insert(answer.first, *answer.second);
        // Counts devices tried, not devices answered, so failures move the progress too.
        processed += batch;
        if (host.catalogLoadProgress())
            host.modifyCatalogLoadProgress(
                [&](std::optional<CatalogLoadProgress>& progress) { progress->unitsCompleted = processed; });
    }

    // Taken before the map is moved away. An empty list still counts as an answer; only a device
    // without any list makes the pass incomplete.
    const bool incomplete = result.size() < devices.size();
    host.setBetaFirmwares(std::move(result));
    if (incomplete && !host.catalogLoadWarning())
        host.setCatalogLoadWarning(L10n::tr(QStringLiteral("catalog.loading.betas_incomplete")));
}

QCoro::Task<BetaFirmwarePass::Answer> BetaFirmwarePass::fetchBetaFirmware(QString identifier, Loader loader,
                                                                          Async::Clock::Duration deadline,
                                                                          Async::Clock::Duration requestTimeout,
                                                                          std::shared_ptr<Async::Clock> clock,
                                                                          Async::CancellationToken token)
{
    const Async::Clock::Duration remaining = deadline - clock->now();
    if (remaining <= Async::Clock::Duration::zero() || token.isCancelled())
        co_return Answer{identifier, std::nullopt};
    try {
        auto call = CatalogRequestRace::run(
            std::min(remaining, requestTimeout), [loader, identifier] { return loader(identifier); }, token, clock);
        QList<IPSWFirmware> rows = co_await std::move(call);
        co_return Answer{identifier, std::move(rows)};
    } catch (...) {
        // Any failure becomes an answer without a list, so the rest of the batch is kept.
        co_return Answer{identifier, std::nullopt};
    }
}

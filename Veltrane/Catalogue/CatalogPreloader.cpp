#include "Catalogue/CatalogPreloader.h"

#include "Catalogue/CatalogRequestRace.h"
#include "Downloads/IPSWError.h"
#include "Support/Async/BoundedGroup.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/ContinuousClock.h"
#include "Support/Async/Suspension.h"

#include <algorithm>
#include <deque>
#include <utility>

// Every awaited call below is made first and awaited as a named task: GCC 12 destroys the
// temporaries of a co_await expression (a lambda or another argument object) twice.

// What the run and its children share: the answers that came in and are not handled yet,
// and the wake of the run while it waits for the next one. Everything runs on the run's
// thread, so no lock is needed.
struct CatalogPreloader::RunState
{
    std::deque<Answer> finished;
    Async::detail::Suspension::Wake waiter;

    void deliver(Answer answer)
    {
        finished.push_back(std::move(answer));
        if (auto wake = std::exchange(waiter, nullptr))
            wake();
    }
};

CatalogPreloader::Clocks CatalogPreloader::Clocks::live()
{
    return Clocks{Async::ContinuousClock::shared(), &Date::now};
}

QCoro::Task<DeviceFirmwareAnswer> CatalogPreloader::fetchAnswer(QString identifier,
                                                                std::shared_ptr<IPSWAPIService> service,
                                                                Async::CancellationToken token)
{
    auto request = service->deviceFirmware(identifier, token);
    DeviceFirmwareAnswer answer = co_await std::move(request);
    co_return answer;
}

QCoro::Task<CatalogPreloader::Answer> CatalogPreloader::answerFor(QString identifier,
                                                                  std::shared_ptr<IPSWAPIService> service,
                                                                  Async::Clock::Duration deadline, Policy policy,
                                                                  std::shared_ptr<Async::Clock> clock,
                                                                  Async::CancellationToken token)
{
    Answer answer;
    answer.identifier = identifier;
    const Async::Clock::Duration left = deadline - clock->now();
    if (left <= Async::Clock::Duration::zero() || token.isCancelled())
        co_return answer; // failed, nothing sent
    const Async::Clock::Duration limit =
        std::min<Async::Clock::Duration>(left, std::chrono::duration_cast<Async::Clock::Duration>(policy.requestTimeout));
    try {
        auto request = CatalogRequestRace::run(
            limit,
            [service, identifier](Async::CancellationToken own) { return fetchAnswer(identifier, service, own); },
            token, clock);
        DeviceFirmwareAnswer value = co_await std::move(request);
        answer.outcome = Answer::Outcome::answered;
        answer.answer = std::move(value);
    } catch (const IPSWError& error) {
        if (error.kind() == IPSWError::Kind::rateLimited) {
            answer.outcome = Answer::Outcome::rateLimited;
            answer.retryAfter = error.rateLimited()->retryAfter;
        }
    } catch (...) {
        // Any other failure, the time limit and cancellation included: failed.
    }
    co_return answer;
}

QCoro::Task<void> CatalogPreloader::reportProgress(Progress progress, qint64 completed, qint64 total)
{
    // The callback never fails towards the run; whatever it throws is dropped.
    if (!progress)
        co_return;
    try {
        auto reported = progress(completed, total);
        co_await std::move(reported);
    } catch (...) {
    }
}

QCoro::Task<void> CatalogPreloader::runChild(std::shared_ptr<RunState> state, QString identifier,
                                             std::shared_ptr<IPSWAPIService> service, Async::Clock::Duration deadline,
                                             Policy policy, std::shared_ptr<Async::Clock> clock,
                                             Async::CancellationToken token)
{
    auto asking = answerFor(identifier, service, deadline, policy, clock, token);
    Answer answer = co_await std::move(asking);
    state->deliver(std::move(answer));
}

QCoro::Task<CatalogPreloader::Result> CatalogPreloader::run(QList<IPSWDevice> devices, FirmwareCatalog catalog,
                                                            std::shared_ptr<IPSWAPIService> service, Policy policy,
                                                            bool isRefresh, Progress progress,
                                                            Async::CancellationToken token, Clocks clocks)
{
    const Clocks live = Clocks::live();
    const std::shared_ptr<Async::Clock> clock = clocks.continuous ? clocks.continuous : live.continuous;
    const std::function<Date()> currentDate = clocks.now ? clocks.now : live.now;

    // The run's devices: each identifier once, in ascending text order.
    QSet<QString> seen;
    QStringList identifiers;
    for (const IPSWDevice& device : std::as_const(devices)) {
        if (!seen.contains(device.identifier)) {
            seen.insert(device.identifier);
            identifiers.append(device.identifier);
        }
    }
    std::sort(identifiers.begin(), identifiers.end());
    const qint64 total = identifiers.size();

    // Skip the devices whose `device` list is fresh; ask for all others.
    const double maximumAge = isRefresh ? policy.refreshHistoryMaxAge : policy.launchHistoryMaxAge;
    const Date now = currentDate();
    QStringList work;
    for (const QString& identifier : std::as_const(identifiers)) {
        const auto entry = catalog.entries().constFind(identifier);
        bool fresh = false;
        if (entry != catalog.entries().constEnd() && entry->source == FirmwareCatalog::Source::device) {
            const double age = now.secondsSinceReferenceDate - entry->fetchedAt.secondsSinceReferenceDate;
            fresh = age >= 0 && age < maximumAge;
        }
        if (!fresh)
            work.append(identifier);
    }

    // Counts, sets and the deadline; the first report counts the skipped devices.
    qint64 completed = total - work.size();
    qint64 received = 0;
    QSet<QString> failed;
    QSet<QString> deferred;
    bool rateLimited = false;
    std::optional<Date> retryAfter;
    const Async::Clock::Duration deadline =
        clock->now() + std::chrono::duration_cast<Async::Clock::Duration>(policy.maximumDuration);
    {
        auto reported = reportProgress(progress, completed, total);
        co_await std::move(reported);
    }

    // The requests: at most `concurrency` children; a new one starts only after an answer was
    // handled and its progress reported.
    const auto state = std::make_shared<RunState>();
    const int concurrency = std::max(1, policy.concurrency);
    Async::BoundedGroup<void> group(concurrency, token);
    qsizetype next = 0;
    qsizetype inFlight = 0;
    auto startNext = [&] {
        const QString identifier = work.at(next++);
        ++inFlight;
        if (group.token().isCancelled()) {
            // The group starts nothing once its token is cancelled: fail without a request.
            Answer answer;
            answer.identifier = identifier;
            state->deliver(std::move(answer));
            return;
        }
        group.add([state, identifier, service, deadline, policy, clock](Async::CancellationToken own) {
            return runChild(state, identifier, service, deadline, policy, clock, own);
        });
    };
    const qsizetype firstBatch = std::min<qsizetype>(work.size(), concurrency);
    for (qsizetype i = 0; i < firstBatch; ++i)
        startNext();

    while (inFlight > 0) {
        if (state->finished.empty()) {
            Async::detail::Suspension wait(
                [&](QObject*, const Async::detail::Suspension::Wake& wake) { state->waiter = wake; });
            co_await wait.suspend();
        }
        Answer answer = std::move(state->finished.front());
        state->finished.pop_front();
        --inFlight;

        // Fold the answer in.
        switch (answer.outcome) {
        case Answer::Outcome::answered: {
            const DeviceFirmwareAnswer& value = *answer.answer;
            catalog.update(value.device.identifier, value.device.firmwares, currentDate(), value.source);
            ++received;
            if (value.source != FirmwareCatalog::Source::device)
                failed.insert(answer.identifier);
            break;
        }
        case Answer::Outcome::rateLimited:
            rateLimited = true;
            deferred.insert(answer.identifier);
            if (answer.retryAfter && (!retryAfter || *retryAfter < *answer.retryAfter))
                retryAfter = answer.retryAfter;
            break;
        case Answer::Outcome::failed:
            failed.insert(answer.identifier);
            break;
        }
        ++completed;
        {
            auto reported = reportProgress(progress, completed, total);
            co_await std::move(reported);
        }

        // Decide what starts next: nothing after a refusal (the ones in flight run on);
        // nothing, and the ones in flight cancelled, after cancellation, at the deadline or
        // on an outage; otherwise the next device.
        if (rateLimited) {
            for (; next < work.size(); ++next)
                deferred.insert(work.at(next));
        } else if (token.isCancelled() || clock->now() >= deadline
                   || (received == 0 && failed.size() >= policy.outageFailureLimit)) {
            for (; next < work.size(); ++next)
                failed.insert(work.at(next));
            group.token().cancel();
        } else if (next < work.size()) {
            startNext();
        }
    }
    try {
        auto ended = group.results();
        co_await std::move(ended);
    } catch (...) {
        // Cancelled children have all ended; their answers were handled above.
    }

    // Devices without a `device` entry at the end are incomplete.
    Result result;
    for (const QString& identifier : std::as_const(identifiers)) {
        const auto entry = catalog.entries().constFind(identifier);
        if (entry == catalog.entries().constEnd() || entry->source != FirmwareCatalog::Source::device)
            result.incompleteIdentifiers.insert(identifier);
    }
    result.catalog = std::move(catalog);
    result.failedIdentifiers = std::move(failed);
    if (rateLimited)
        result.rateLimit = RateLimitStop{retryAfter, std::move(deferred)};
    co_return result;
}

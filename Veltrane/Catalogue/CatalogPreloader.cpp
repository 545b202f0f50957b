#include "Catalogue/CatalogPreloader.h"

#include "Catalogue/CatalogRequestRace.h"
#include "Model/IPSWError.h"
#include "Support/Async/ContinuousClock.h"

#include <algorithm>
#include <utility>

// Every awaited call below is made first and awaited as a named task: GCC 12 destroys the
// temporaries of a co_await expression (a lambda or another argument object) twice.

// One run's inputs and tallies. Everything runs on the run's thread, so no lock is needed.
struct CatalogPreloader::Run
{
    std::shared_ptr<IPSWAPIService> service;
    Policy policy;
    Progress progress;
    Async::CancellationToken token;
    std::shared_ptr<Async::Clock> clock;
    std::function<Date()> currentDate;
    Async::Clock::Duration deadline{}; // no request starts after this

    QStringList identifiers; // the run's devices: each identifier once, in ascending text order
    QStringList work;        // the ones to ask, in that order
    FirmwareCatalog catalog; // with every answer folded in
    qint64 completed = 0;    // skipped devices and handled answers
    qint64 received = 0;     // answers, from any source
    QSet<QString> failed;
    QSet<QString> deferred;
    bool rateLimited = false;
    std::optional<Date> retryAfter; // the latest pause end of any refusal

    qint64 total() const { return identifiers.size(); }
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
    const Async::Clock::Duration limit = std::min<Async::Clock::Duration>(
        left, std::chrono::duration_cast<Async::Clock::Duration>(policy.requestTimeout));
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

QCoro::Task<CatalogPreloader::Result> CatalogPreloader::run(QList<IPSWDevice> devices, FirmwareCatalog catalog,
                                                            std::shared_ptr<IPSWAPIService> service, Policy policy,
                                                            bool isRefresh, Progress progress,
                                                            Async::CancellationToken token, Clocks clocks)
{
    Run run =
        prepare(devices, std::move(catalog), std::move(service), policy, isRefresh, std::move(progress), token, clocks);
    {
        // The first report counts the skipped devices.
        auto reported = reportProgress(run.progress, run.completed, run.total());
        co_await std::move(reported);
    }
    {
        auto asking = askForAnswers(run);
        co_await std::move(asking);
    }
    co_return finish(std::move(run));
}

CatalogPreloader::Run CatalogPreloader::prepare(const QList<IPSWDevice>& devices, FirmwareCatalog catalog,
                                                std::shared_ptr<IPSWAPIService> service, Policy policy, bool isRefresh,
                                                Progress progress, Async::CancellationToken token, const Clocks& clocks)
{
    const Clocks live = Clocks::live();
    Run run;
    run.service = std::move(service);
    run.policy = policy;
    run.progress = std::move(progress);
    run.token = token;
    run.clock = clocks.continuous ? clocks.continuous : live.continuous;
    run.currentDate = clocks.now ? clocks.now : live.now;

    QSet<QString> seen;
    for (const IPSWDevice& device : devices) {
        if (!seen.contains(device.identifier)) {
            seen.insert(device.identifier);
            run.identifiers.append(device.identifier);
        }
    }
    std::sort(run.identifiers.begin(), run.identifiers.end());

    // Skip the devices whose `device` list is fresh; ask for all others.
    const double maximumAge = isRefresh ? policy.refreshHistoryMaxAge : policy.launchHistoryMaxAge;
    const Date now = run.currentDate();
    for (const QString& identifier : std::as_const(run.identifiers)) {
        const auto entry = catalog.entries().constFind(identifier);
        bool fresh = false;
        if (entry != catalog.entries().constEnd() && entry->source == FirmwareCatalog::Source::device) {
            const double age = now.secondsSinceReferenceDate - entry->fetchedAt.secondsSinceReferenceDate;
            fresh = age >= 0 && age < maximumAge;
        }
        if (!fresh)
            run.work.append(identifier);
    }

    run.catalog = std::move(catalog);
    run.completed = run.total() - run.work.size();
    run.deadline = run.clock->now() + std::chrono::duration_cast<Async::Clock::Duration>(policy.maximumDuration);
    return run;
}

QCoro::Task<void> CatalogPreloader::askForAnswers(Run& run)
{
    // At most `concurrency` requests; after the first batch a new one starts only once an
    // answer has been handled and its progress reported.
    const int concurrency = std::max(1, run.policy.concurrency);
    Async::BoundedGroup<Answer> group(concurrency, run.token);
    qsizetype next = 0; // the group numbers its jobs as they are added: job i asks for work[i]
    for (; next < std::min<qsizetype>(run.work.size(), concurrency); ++next)
        ask(group, run, run.work.at(next));

    while (true) {
        auto waiting = group.next();
        std::optional<Async::GroupEnding<Answer>> ending = co_await std::move(waiting);
        if (!ending)
            break;
        fold(run, answerOf(*ending, run));
        ++run.completed;
        {
            auto reported = reportProgress(run.progress, run.completed, run.total());
            co_await std::move(reported);
        }
        switch (nextStep(run)) {
        case Step::askNext:
            if (next < run.work.size())
                ask(group, run, run.work.at(next++));
            break;
        case Step::deferTheRest:
            for (; next < run.work.size(); ++next)
                run.deferred.insert(run.work.at(next));
            break;
        case Step::stop:
            for (; next < run.work.size(); ++next)
                run.failed.insert(run.work.at(next));
            group.token().cancel();
            break;
        }
    }
}

void CatalogPreloader::ask(Async::BoundedGroup<Answer>& group, const Run& run, const QString& identifier)
{
    group.add([identifier, service = run.service, deadline = run.deadline, policy = run.policy,
               clock = run.clock](Async::CancellationToken own) {
        return answerFor(identifier, service, deadline, policy, clock, own);
    });
}

CatalogPreloader::Answer CatalogPreloader::answerOf(Async::GroupEnding<Answer>& ending, const Run& run)
{
    // answerFor() never throws: an ending without a value is a request the group never
    // started once it was cancelled, which fails without a request.
    if (!ending.failed())
        return std::move(ending.value());
    Answer answer;
    answer.identifier = run.work.at(qsizetype(ending.index()));
    return answer;
}

void CatalogPreloader::fold(Run& run, Answer answer)
{
    switch (answer.outcome) {
    case Answer::Outcome::answered: {
        const DeviceFirmwareAnswer& value = *answer.answer;
        run.catalog.update(value.device.identifier, value.device.firmwares, run.currentDate(), value.source);
        ++run.received;
        if (value.source != FirmwareCatalog::Source::device)
            run.failed.insert(answer.identifier);
        break;
    }
    case Answer::Outcome::rateLimited:
        run.rateLimited = true;
        run.deferred.insert(answer.identifier);
        if (answer.retryAfter && (!run.retryAfter || *run.retryAfter < *answer.retryAfter))
            run.retryAfter = answer.retryAfter;
        break;
    case Answer::Outcome::failed: run.failed.insert(answer.identifier); break;
    }
}

CatalogPreloader::Step CatalogPreloader::nextStep(const Run& run)
{
    if (run.rateLimited)
        return Step::deferTheRest;
    if (run.token.isCancelled() || run.clock->now() >= run.deadline
        || (run.received == 0 && run.failed.size() >= run.policy.outageFailureLimit))
        return Step::stop;
    return Step::askNext;
}

CatalogPreloader::Result CatalogPreloader::finish(Run run)
{
    // Devices without a `device` entry at the end are incomplete.
    Result result;
    for (const QString& identifier : std::as_const(run.identifiers)) {
        const auto entry = run.catalog.entries().constFind(identifier);
        if (entry == run.catalog.entries().constEnd() || entry->source != FirmwareCatalog::Source::device)
            result.incompleteIdentifiers.insert(identifier);
    }
    result.catalog = std::move(run.catalog);
    result.failedIdentifiers = std::move(run.failed);
    if (run.rateLimited)
        result.rateLimit = RateLimitStop{run.retryAfter, std::move(run.deferred)};
    return result;
}

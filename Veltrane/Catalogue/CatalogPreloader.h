#pragma once

#include "Catalogue/DeviceFirmwareAnswer.h"
#include "Catalogue/IPSWAPIService.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Support/Async/BoundedGroup.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"
#include "Support/Json/Date.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Brings every device's firmware list up to date in one run: works out which devices need
// a fresh per-device answer, asks the catalogue service for them with a bounded number of
// requests in flight (the async kit's BoundedGroup), bounds each request and the whole run
// in time, stops early when the service refuses (rate limit) or seems down (outage), folds
// every answer into a copy of the firmware cache and reports progress after every answer.
class CatalogPreloader
{
public:
    struct Policy
    {
        int concurrency = 6;                               // requests in flight; below 1 acts as 1
        std::chrono::milliseconds requestTimeout{25000};   // longest wait for one device
        std::chrono::milliseconds maximumDuration{180000}; // no request starts after this
        int outageFailureLimit = 12;                       // failures without any answer: service down
        double launchHistoryMaxAge = 43200;                // seconds; first load after an interactive start
        double refreshHistoryMaxAge = 600;                 // seconds; later loads and unattended runs
    };

    // Why new requests stopped after the service refused one as rate-limited.
    struct RateLimitStop
    {
        std::optional<Date> retryAfter;    // the latest pause end carried by any refusal of the run
        QSet<QString> deferredIdentifiers; // refused ones and those never asked because of the stop

        friend bool operator==(const RateLimitStop&, const RateLimitStop&) = default;
    };

    struct Result
    {
        FirmwareCatalog catalog;                // the catalogue passed in with every answer folded in
        QSet<QString> incompleteIdentifiers;    // devices of the run without a `device` entry at the end
        QSet<QString> failedIdentifiers;        // failed, answered only by the fallback, or never started
        std::optional<RateLimitStop> rateLimit; // present exactly when a request was refused
    };

    // Awaited after every answer (and once before the first request) with the counts
    // (completed, total); reports never overtake each other.
    using Progress = std::function<QCoro::Task<void>(qint64 completed, qint64 total)>;

    // Where the run reads time: `continuous` for the deadline and the request limits (the
    // live one counts time the computer sleeps), `now` for the entries' ages and dates.
    struct Clocks
    {
        std::shared_ptr<Async::Clock> continuous;
        std::function<Date()> now;

        // The live clocks: ContinuousClock::shared() and Date::now. A member left empty
        // in a given Clocks is taken from here.
        static Clocks live();
    };

    CatalogPreloader() = delete;

    // One run. Never throws: every failure ends up in the result's sets.
    // - The devices' identifiers, without duplicates and in ascending text order, are the
    //   run's devices. One is skipped when the catalogue holds a `device` entry for it
    //   whose age is at least 0 and below the maximum age (`refreshHistoryMaxAge` when
    //   `isRefresh`, else `launchHistoryMaxAge`); all others are asked, in order.
    // - A refusal (IPSWError::rateLimited) starts nothing more: requests in flight finish
    //   and are folded in, unstarted devices are deferred. Cancelling `token`, reaching
    //   the deadline, or `outageFailureLimit` failures before any answer stop the run too:
    //   unstarted devices count as failed and requests in flight are cancelled.
    // - A `fallback` answer is folded in but its device counts as failed.
    // - Progress: (skipped, total) first, then one more after each answer; after a stop the
    //   devices never asked are not counted, so the last report stays below the total.
    // Call it from the thread the service lives in; the run stays on that thread.
    static QCoro::Task<Result> run(QList<IPSWDevice> devices, FirmwareCatalog catalog,
                                   std::shared_ptr<IPSWAPIService> service, Policy policy, bool isRefresh,
                                   Progress progress, Async::CancellationToken token = {},
                                   Clocks clocks = Clocks::live());

    // What the service's deviceFirmware(identifier) answers, or its error. The operation
    // the per-device requests bound with CatalogRequestRace.
    static QCoro::Task<DeviceFirmwareAnswer> fetchAnswer(QString identifier, std::shared_ptr<IPSWAPIService> service,
                                                         Async::CancellationToken token = {});

private:
    // How one device's request ended.
    struct Answer
    {
        enum class Outcome {
            answered,
            rateLimited,
            failed,
        };

        QString identifier; // the identifier that was asked for
        Outcome outcome = Outcome::failed;
        std::optional<DeviceFirmwareAnswer> answer; // answered
        std::optional<Date> retryAfter;             // rateLimited, when the refusal carried one
    };

    struct Run;

    // What starts after an answer has been handled.
    enum class Step {
        askNext,      // the next device, if any is left
        deferTheRest, // nothing: the service refused (the ones in flight run on)
        stop,         // nothing, and the ones in flight are cancelled
    };

    // The steps of run(), in order.
    static Run prepare(const QList<IPSWDevice>& devices, FirmwareCatalog catalog,
                       std::shared_ptr<IPSWAPIService> service, Policy policy, bool isRefresh, Progress progress,
                       Async::CancellationToken token, const Clocks& clocks);
    static QCoro::Task<void> reportProgress(Progress progress, qint64 completed, qint64 total);
    static QCoro::Task<void> askForAnswers(Run& run);
    static Result finish(Run run);

    // The pieces of askForAnswers().
    static void ask(Async::BoundedGroup<Answer>& group, const Run& run, const QString& identifier);
    static Answer answerOf(Async::GroupEnding<Answer>& ending, const Run& run);
    static void fold(Run& run, Answer answer);
    static Step nextStep(const Run& run);
    static QCoro::Task<Answer> answerFor(QString identifier, std::shared_ptr<IPSWAPIService> service,
                                         Async::Clock::Duration deadline, Policy policy,
                                         std::shared_ptr<Async::Clock> clock, Async::CancellationToken token);
};

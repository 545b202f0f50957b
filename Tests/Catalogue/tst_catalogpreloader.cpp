/*
 * Runs CatalogPreloader::run against a scripted service and a clock that moves only when told to,
 * so delays, refusals, outages and cancellation play out without real waiting. startRun launches
 * the coroutine with a callback that records progress, and finish then alternates between
 * delivering events and jumping the clock to the next deadline until the run has an outcome.
 * Afterwards a test compares three things: the requests the service recorded, the sequence of
 * progress reports and the returned result. The service and the run must share one manual clock,
 * or their delays and time limits would not interleave.
 */
#include "Catalogue/CatalogPreloader.h"
#include "Model/IPSWError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/ManualClock.h"
#include "Support/Async/NextTurn.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/TestProgram/TestMain.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// The wall-clock time of every run. startRun hands the preloader a function that returns this
// value however far the manual clock has moved, so entry ages and fetch dates can be compared
// exactly.
const Date start = Date{700000000};

// What the fake service does for one identifier: wait `delay` on the test clock, then
// "device" / "fallback" (answer with that source), "noList" (a device answer without a
// build list), "other:<id>" (a device answer for another identifier), "fail" (HTTP 500),
// "rateLimited" (a refusal without a date) or "rateLimited+<s>" (until start + s seconds).
struct Script
{
    std::chrono::milliseconds delay{10};
    QString outcome = QStringLiteral("device");
};

// A catalogue service whose per-device answers follow scripts on a manual clock, and which
// records the order of requests, how many were in flight, and which were stopped.
class ScriptedService final : public IPSWAPIService
{
public:
    explicit ScriptedService(std::shared_ptr<Async::ManualClock> clock) : m_clock(std::move(clock)) {}

    // Looked up by identifier at each request; a device without an entry here follows
    // defaultScript.
    QHash<QString, Script> scripts;
    Script defaultScript;
    // Filled when a request starts, so it also holds requests that later fail, are refused or are
    // cancelled.
    QStringList asked;
    QStringList stopped; // cancelled while waiting
    int inFlight = 0;
    int maxInFlight = 0;

    // Records the request, waits on the manual clock, then answers or throws as the script says.
    // The parameters are taken by value because the coroutine uses them after it has been
    // suspended, when the caller's arguments may be gone.
    QCoro::Task<DeviceFirmwareAnswer> deviceFirmware(QString identifier, Async::CancellationToken token) override
    {
        const Script script = scripts.value(identifier, defaultScript);
        const auto clock = m_clock;
        asked.append(identifier);
        // Counts this request first and then updates the peak, so the peak includes the request
        // that is just starting.
        maxInFlight = std::max(maxInFlight, ++inFlight);
        bool cancelled = false;
        try {
            auto sleep = clock->sleepFor(script.delay, token); // a named task: see CatalogPreloader.cpp
            co_await std::move(sleep);
        } catch (const Async::CancellationError&) {
            // Only noted here, so that the counter below is lowered in one place for the completed
            // and the cancelled wait alike.
            cancelled = true;
        }
        // Lowered before any of the throws below. Every outcome therefore gives its slot back, and
        // finish can demand a count of zero at the end.
        --inFlight;
        if (cancelled) {
            stopped.append(identifier);
            throw Async::CancellationError();
        }
        if (script.outcome == QLatin1String("fail"))
            throw IPSWError::httpError(500);
        if (script.outcome == QLatin1String("rateLimited"))
            throw IPSWError::rateLimited(std::nullopt);
        // The prefix is 12 characters long, so "rateLimited+300" leaves "300" and the refusal
        // lasts until start plus 300 seconds. The plain "rateLimited" was matched as a whole text
        // above and does not get here.
        if (script.outcome.startsWith(QLatin1String("rateLimited+")))
            throw IPSWError::rateLimited(start.addingSeconds(script.outcome.mid(12).toDouble()));

        // Only "fallback" sets the source below. The other outcomes keep the default source of a
        // new answer, which the tests expect to be stored as device.
        DeviceFirmwareAnswer answer;
        answer.device.identifier = identifier;
        answer.device.name = identifier;
        IPSWFirmware build;
        build.identifier = identifier;
        build.version = QStringLiteral("17.1");
        build.buildid = QStringLiteral("21B80");
        build.isSigned = true;
        // Exactly one build, while entries made by catalogOf have none, so the length of a list
        // shows whether an answer reached the catalogue.
        answer.device.firmwares = QList<IPSWFirmware>{build};
        if (script.outcome == QLatin1String("fallback")) {
            answer.source = FirmwareCatalog::Source::fallback;
        } else if (script.outcome == QLatin1String("noList")) {
            // Makes the list absent, which is different from present and empty; foldsAnswersIn
            // checks that both end up as an empty entry.
            answer.device.firmwares.reset();
        } else if (script.outcome.startsWith(QLatin1String("other:"))) {
            // The prefix is 6 characters long, so "other:B" leaves "B". Only the device's
            // identifier changes; the build inside keeps the requested one.
            answer.device.identifier = script.outcome.mid(6);
        }
        co_return answer;
    }

    // The preloader asks for nothing else.
    QCoro::Task<QList<IPSWDevice>> devices(Async::CancellationToken) override { throw std::logic_error("devices"); }
    // These overrides contain no co_await or co_return, so they are ordinary functions and throw
    // at the call itself, not when a task is awaited.
    QCoro::Task<IPSWDevice> device(QString, Async::CancellationToken) override { throw std::logic_error("device"); }
    QCoro::Task<QString> latestMobileOSVersion(Async::CancellationToken) override { throw std::logic_error("latest"); }
    QCoro::Task<QSet<QString>> signedDeviceIdentifiers(QString, Async::CancellationToken) override
    {
        throw std::logic_error("signed");
    }
    QCoro::Task<QList<IPSWFirmware>> firmwares(QString, Async::CancellationToken) override
    {
        throw std::logic_error("firmwares");
    }

private:
    std::shared_ptr<Async::ManualClock> m_clock;
};

struct Progress
{
    qint64 completed;
    qint64 total;
    int inFlight; // requests the service had running when the report came
};

// Collects what one run produces. It is shared between the test and the progress callback, so a
// report can still be stored if the test has already given up its own pointer.
struct Run
{
    std::shared_ptr<TaskOutcome<CatalogPreloader::Result>> outcome;
    QList<Progress> progress;

    // The outcome pointer is set only after run() has returned its task, and a QCoro task starts
    // running at once, so a Run can exist with reports but no outcome yet.
    bool done() const { return outcome && outcome->finished(); }
    // An empty result while the run has not given one, so checks after a failed wait still read safely.
    const CatalogPreloader::Result& result() const
    {
        // Static because the function returns a reference, which has to stay valid after the call.
        static const CatalogPreloader::Result none;
        return outcome && outcome->value ? *outcome->value : none;
    }
};

// Duplicates and order are kept as given, since asksOnlyForStaleDevices checks that the preloader
// itself removes and sorts them.
QList<IPSWDevice> devicesNamed(const QStringList& identifiers)
{
    QList<IPSWDevice> devices;
    for (const QString& identifier : identifiers)
        devices.append(IPSWDevice{identifier, identifier, std::nullopt});
    return devices;
}

// numbered(3) gives D00, D01 and D02. The zero padding makes text order equal to numeric order up
// to D99, which the tests need because requests go out in ascending text order.
QStringList numbered(int count)
{
    QStringList identifiers;
    for (int i = 0; i < count; ++i)
        identifiers.append(QStringLiteral("D%1").arg(i, 2, 10, QLatin1Char('0')));
    return identifiers;
}

// Drops order and duplicates, for comparing lists whose order is not fixed and for counting
// distinct devices.
QSet<QString> setOf(const QStringList& identifiers)
{
    return QSet<QString>(identifiers.begin(), identifiers.end());
}

// "A:device:-60" is an entry for A of source device fetched 60 s before `start`.
FirmwareCatalog catalogOf(const QStringList& descriptions)
{
    FirmwareCatalog catalog;
    for (const QString& description : descriptions) {
        const QStringList parts = description.split(QLatin1Char(':'));
        // The build list is empty on purpose, so a seeded entry cannot be mistaken for a fetched
        // one. The source text must be one that RawValues can parse, because the result is
        // dereferenced directly.
        catalog.update(parts.at(0), QList<IPSWFirmware>{}, start.addingSeconds(parts.at(2).toDouble()),
                       *RawValues::parse<FirmwareCatalog::Source>(parts.at(1)));
    }
    return catalog;
}

} // namespace

class TestCatalogPreloader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void asksOnlyForStaleDevices_data();
    void asksOnlyForStaleDevices();
    void keepsAtMostConcurrencyInFlight_data();
    void keepsAtMostConcurrencyInFlight();
    void rateLimitStopsNewRequests_data();
    void rateLimitStopsNewRequests();
    void outageStopsAfterFailuresWithoutAnswers_data();
    void outageStopsAfterFailuresWithoutAnswers();
    void timeLimits_data();
    void timeLimits();
    void cancellationStopsTheRun_data();
    void cancellationStopsTheRun();
    void foldsAnswersIn_data();
    void foldsAnswersIn();

private:
    // Starts a run over `identifiers`; the progress callback hops to a later event-loop
    // turn when `hop`, and cancels `m_token` once `cancelAt` answers are counted.
    std::shared_ptr<Run> startRun(const QStringList& identifiers, const FirmwareCatalog& catalog,
                                  CatalogPreloader::Policy policy, bool isRefresh, bool hop = false,
                                  qint64 cancelAt = -1);
    // Moves the clock from deadline to deadline (and lets posted events run) until the run ends.
    void finish(const std::shared_ptr<Run>& run);
    void verifyProgressCounts(const std::shared_ptr<Run>& run, qint64 first, qint64 last, qint64 total);

    std::shared_ptr<Async::ManualClock> m_clock;
    std::shared_ptr<ScriptedService> m_service;
    // startRun passes copies of this token to the run and to the progress callback. Cancelling one
    // copy has to be seen through the others, which cancellationStopsTheRun depends on.
    Async::CancellationToken m_token;
};

// Qt Test calls this before every data row, so the recorded requests, the peak count and the clock
// position start fresh. A new token keeps a cancellation in one row from reaching the next.
void TestCatalogPreloader::init()
{
    m_clock = std::make_shared<Async::ManualClock>();
    m_service = std::make_shared<ScriptedService>(m_clock);
    m_token = Async::CancellationToken();
}

void TestCatalogPreloader::cleanup()
{
    m_service.reset();
    m_clock.reset();
}

std::shared_ptr<Run> TestCatalogPreloader::startRun(const QStringList& identifiers, const FirmwareCatalog& catalog,
                                                    CatalogPreloader::Policy policy, bool isRefresh, bool hop,
                                                    qint64 cancelAt)
{
    auto run = std::make_shared<Run>();
    auto service = m_service;
    auto token = m_token;
    // A coroutine lambda reads its captures through the closure object, not from its own frame.
    // All uses of them therefore come before the co_await, so the resumed part touches none of
    // them.
    CatalogPreloader::Progress progress = [run, service, hop, cancelAt, token](qint64 completed,
                                                                               qint64 total) -> QCoro::Task<void> {
        // The number of running requests is read at the moment of the report, before a
        // cancellation or a later turn can change it.
        run->progress.append(Progress{completed, total, service->inFlight});
        // Counts start at zero, so the default of -1 never matches. Neither does -2, which
        // cancellationStopsTheRun uses for a token cancelled before the run.
        if (completed == cancelAt)
            token.cancel();
        // Without the hop the callback completes without suspending; with it, the preloader has to
        // wait for a report while other requests may finish.
        if (hop)
            co_await Async::nextTurn();
    };
    // The manual clock drives delays and time limits, while the function supplies the date for
    // freshness checks and new entries.
    CatalogPreloader::Clocks clocks{m_clock, [] { return start; }};
    const std::shared_ptr<IPSWAPIService> asService = m_service;
    run->outcome = track(CatalogPreloader::run(devicesNamed(identifiers), catalog, asService, policy, isRefresh,
                                               progress, m_token, clocks));
    return run;
}

void TestCatalogPreloader::finish(const std::shared_ptr<Run>& run)
{
    // The step limit turns a run that never ends into a failed check below instead of an endless
    // loop.
    for (int step = 0; step < 10000 && !run->done(); ++step) {
        QCoreApplication::processEvents();
        // The events just delivered may have ended the run. Moving the clock after that would
        // spoil the check in timeLimits on how much time the run took.
        if (run->done())
            break;
        // There may be no deadline while the run waits only for a posted event; the next pass
        // delivers it.
        if (const auto next = m_clock->nextDeadline())
            m_clock->advanceTo(*next);
    }
    // A failed check returns from this helper only, and the calling test carries on. That is why
    // Run::result has a substitute for a missing value.
    QVERIFY(run->done());
    QCOMPARE(run->outcome->completions, 1);
    // Failures, refusals and cancellation must be reported inside the result, not thrown out of
    // the run.
    QVERIFY(!run->outcome->error);
    // No request may outlive the run: stopped ones must have unwound by the time the result is
    // there.
    QCOMPARE(m_service->inFlight, 0);
}

// The first report is `first`, each later one counts one more answer, the last is `last`.
void TestCatalogPreloader::verifyProgressCounts(const std::shared_ptr<Run>& run, qint64 first, qint64 last,
                                                qint64 total)
{
    QVERIFY(!run->progress.isEmpty());
    // Both ends are included: counts from 0 to 6 mean seven reports. Checking the size first also
    // proves that no count was skipped or repeated at the end.
    QCOMPARE(run->progress.size(), last - first + 1);
    for (qsizetype i = 0; i < run->progress.size(); ++i) {
        QCOMPARE(run->progress.at(i).completed, first + i);
        QCOMPARE(run->progress.at(i).total, total);
    }
}

// The limits come from the default policy. The rows place them at 43200 seconds (twelve hours) for
// a launch and 600 seconds (ten minutes) for a refresh.
void TestCatalogPreloader::asksOnlyForStaleDevices_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("isRefresh");
    QTest::addColumn<QStringList>("asked"); // in request order

    QTest::newRow("no devices") << QStringList{} << QStringList{} << false << QStringList{};
    QTest::newRow("every device fresh") << QStringList{"A", "B"} << QStringList{"A:device:-60", "B:device:0"} << true
                                        << QStringList{};
    // Only entries of source device can be fresh. Bulk and fallback entries are fetched again even
    // when they are one second old.
    QTest::newRow("recent bulk and fallback entries are fetched")
        << QStringList{"A", "B", "C"} << QStringList{"A:bulk:-1", "B:fallback:-1", "C:device:-1"} << true
        << QStringList{"A", "B"};
    // An entry dated 60 seconds ahead is not treated as very fresh: a negative age counts as
    // stale.
    QTest::newRow("fetch date in the future is stale")
        << QStringList{"A"} << QStringList{"A:device:60"} << false << QStringList{"A"};
    QTest::newRow("launch keeps an hour-old list")
        << QStringList{"A"} << QStringList{"A:device:-3600"} << false << QStringList{};
    QTest::newRow("refresh fetches an hour-old list")
        << QStringList{"A"} << QStringList{"A:device:-3600"} << true << QStringList{"A"};
    // The limit itself is already stale: an age of 43200 seconds is fetched, while one second less
    // is kept.
    QTest::newRow("launch limit reached")
        << QStringList{"A", "B"} << QStringList{"A:device:-43200", "B:device:-43199"} << false << QStringList{"A"};
    QTest::newRow("refresh limit reached")
        << QStringList{"A", "B"} << QStringList{"A:device:-600", "B:device:-599"} << true << QStringList{"A"};
    // Six names give four devices. Sorting goes by character code, so upper case comes before
    // lower case and "A" and "a" are different devices.
    QTest::newRow("duplicates once, ascending order")
        << QStringList{"c", "B", "A", "B", "c", "a"} << QStringList{} << false << QStringList{"A", "B", "a", "c"};
}

void TestCatalogPreloader::asksOnlyForStaleDevices()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, entries);
    QFETCH(bool, isRefresh);
    QFETCH(QStringList, asked);

    const FirmwareCatalog catalog = catalogOf(entries);
    const auto run = startRun(devices, catalog, {}, isRefresh);
    finish(run);

    // The total counts distinct devices, fresh ones included, and not the length of the list
    // passed in.
    const qint64 total = setOf(devices).size();
    QCOMPARE(m_service->asked, asked);
    // Fresh devices count as done from the start. In the row with bulk, fallback and device
    // entries the total is 3 and two are asked, so the first report is 1 and the last is 3.
    verifyProgressCounts(run, total - asked.size(), total, total);
    QVERIFY(run->result().failedIdentifiers.isEmpty());
    QVERIFY(run->result().incompleteIdentifiers.isEmpty());
    QVERIFY(!run->result().rateLimit);
    if (asked.isEmpty())
        QCOMPARE(run->result().catalog, catalog);
    for (const QString& identifier : asked) {
        const auto entry = run->result().catalog.entries().value(identifier);
        QCOMPARE(entry.source, FirmwareCatalog::Source::device);
        // The answer arrives 10 ms later on the manual clock, but the date comes from the fixed
        // wall clock and so equals start exactly.
        QCOMPARE(entry.fetchedAt, start);
        QCOMPARE(entry.firmwares.size(), 1);
    }
}

void TestCatalogPreloader::keepsAtMostConcurrencyInFlight_data()
{
    QTest::addColumn<int>("concurrency");
    QTest::addColumn<bool>("hop");
    QTest::addColumn<int>("expected");

    QTest::newRow("six") << 6 << false << 6;
    QTest::newRow("six, progress on a later turn") << 6 << true << 6;
    QTest::newRow("one") << 1 << false << 1;
    // Values below one are raised to one; otherwise no request could start and the run would not
    // get anywhere.
    QTest::newRow("zero acts as one") << 0 << false << 1;
    QTest::newRow("negative acts as one") << -3 << true << 1;
}

void TestCatalogPreloader::keepsAtMostConcurrencyInFlight()
{
    QFETCH(int, concurrency);
    QFETCH(bool, hop);
    QFETCH(int, expected);

    const QStringList identifiers = numbered(20);
    // The delays vary between 5 and 17 ms: D00 takes 5, D01 12, D02 6 and D03 13. Answers thus
    // come in a different order from the requests, and slots become free one at a time.
    for (int i = 0; i < identifiers.size(); ++i)
        m_service->scripts.insert(identifiers.at(i), Script{std::chrono::milliseconds(5 + (i * 7) % 13), "device"});
    CatalogPreloader::Policy policy;
    policy.concurrency = concurrency;
    const auto run = startRun(identifiers, {}, policy, false, hop);
    finish(run);

    // Checked for equality, so the run must also fill its slots and not merely stay below the
    // limit.
    QCOMPARE(m_service->maxInFlight, expected);
    QCOMPARE(setOf(m_service->asked), setOf(identifiers));
    // Together with the set comparison above, the equal length shows that no device was asked
    // twice.
    QCOMPARE(m_service->asked.size(), identifiers.size());
    verifyProgressCounts(run, 0, 20, 20);
    // A report comes after its answer's request ended and before the next one starts.
    for (const Progress& report : std::as_const(run->progress))
        QVERIFY(report.inFlight < expected || report.completed == 0);
    QVERIFY(run->result().failedIdentifiers.isEmpty());
    QVERIFY(run->result().incompleteIdentifiers.isEmpty());
    QCOMPARE(run->result().catalog.entries().size(), 20);
}

void TestCatalogPreloader::rateLimitStopsNewRequests_data()
{
    QTest::addColumn<QString>("firstRefusal");
    QTest::addColumn<QString>("secondRefusal");
    QTest::addColumn<double>("retryAfter"); // seconds after start; negative: none

    // The two refusals come in a fixed order, D01 before D03, and the dates are swapped between
    // this row and the next. The later date must win whichever refusal brings it.
    QTest::newRow("the later date wins") << "rateLimited+300" << "rateLimited+100" << 300.0;
    QTest::newRow("a later refusal with a later date") << "rateLimited+100" << "rateLimited+300" << 300.0;
    // A refusal without a date does not erase or outweigh one that has a date.
    QTest::newRow("one date among the refusals") << "rateLimited" << "rateLimited+120" << 120.0;
    QTest::newRow("no dates") << "rateLimited" << "rateLimited" << -1.0;
}

void TestCatalogPreloader::rateLimitStopsNewRequests()
{
    QFETCH(QString, firstRefusal);
    QFETCH(QString, secondRefusal);
    QFETCH(double, retryAfter);

    // Six in flight: D01 is refused first, D03 while the others still run, D02 fails.
    const QStringList identifiers = numbered(10);
    // D00 and D04 keep the default 10 ms, so the endings come at 5 ms (D01), 7 ms (D02), 8 ms
    // (D03), 10 ms (D00 and D04) and 30 ms (D05). D05 checks that an answer long after the
    // refusals is still taken in.
    m_service->scripts.insert("D01", Script{5ms, firstRefusal});
    m_service->scripts.insert("D02", Script{7ms, "fail"});
    m_service->scripts.insert("D03", Script{8ms, secondRefusal});
    m_service->scripts.insert("D05", Script{30ms, "fallback"});
    const auto run = startRun(identifiers, {}, {}, false);
    finish(run);

    // The slot freed by D01 at 5 ms is not filled again, so D06 to D09 are never requested.
    QCOMPARE(m_service->asked, (QStringList{"D00", "D01", "D02", "D03", "D04", "D05"}));
    QVERIFY(m_service->stopped.isEmpty()); // the requests in flight ran to their end
    QVERIFY(run->result().rateLimit);
    // Deferred devices are the two that were refused and the four that were never asked. D02
    // failed for another reason and is not among them.
    QCOMPARE(run->result().rateLimit->deferredIdentifiers, (QSet<QString>{"D01", "D03", "D06", "D07", "D08", "D09"}));
    QCOMPARE(run->result().rateLimit->retryAfter,
             retryAfter < 0 ? std::optional<Date>() : std::optional<Date>(start.addingSeconds(retryAfter)));
    // D05 counts as failed although its answer is stored, because a fallback answer is not the
    // device answer that was asked for. Refused devices are deferred, not failed.
    QCOMPARE(run->result().failedIdentifiers, (QSet<QString>{"D02", "D05"}));
    // The two failed devices and the six deferred ones together: none of these eight has a device
    // entry in the catalogue.
    QCOMPARE(run->result().incompleteIdentifiers,
             (QSet<QString>{"D01", "D02", "D03", "D05", "D06", "D07", "D08", "D09"}));
    QCOMPARE(run->result().catalog.entries().size(), 3); // D00, D04 and the fallback's D05
    QCOMPARE(run->result().catalog.entries().value("D05").source, FirmwareCatalog::Source::fallback);
    // Every answer of the six is counted; the four deferred ones never are.
    verifyProgressCounts(run, 0, 6, 10);
}

void TestCatalogPreloader::outageStopsAfterFailuresWithoutAnswers_data()
{
    QTest::addColumn<QString>("answered"); // the outcome of D02; every other device fails
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("stopped");

    // Six requests start, and each of the first eleven failures frees a slot for another, which
    // makes 6 + 11 = 17. The twelfth failure stops the run, and the 17 - 12 = 5 requests still
    // waiting are cancelled.
    QTest::newRow("twelve failures without an answer") << "fail" << 17 << 5;
    // Any answer shows that the service is not down altogether, even a fallback answer that leaves
    // D02 among the failed devices. All 20 devices are then asked.
    QTest::newRow("one fallback answer prevents the stop") << "fallback" << 20 << 0;
    QTest::newRow("one device answer prevents the stop") << "device" << 20 << 0;
}

void TestCatalogPreloader::outageStopsAfterFailuresWithoutAnswers()
{
    QFETCH(QString, answered);
    QFETCH(int, asked);
    QFETCH(int, stopped);

    const QStringList identifiers = numbered(20);
    m_service->defaultScript = Script{5ms, "fail"};
    m_service->scripts.insert("D02", Script{5ms, answered});
    const auto run = startRun(identifiers, {}, {}, false);
    finish(run);

    QCOMPARE(m_service->asked, identifiers.mid(0, asked));
    QCOMPARE(m_service->stopped.size(), stopped);
    // Devices that were stopped or never asked count as failed too, so only a device answer takes
    // D02 out of the set.
    QSet<QString> failed = setOf(identifiers);
    if (answered == "device")
        failed.remove("D02");
    QCOMPARE(run->result().failedIdentifiers, failed);
    QCOMPARE(run->result().incompleteIdentifiers, failed);
    QVERIFY(!run->result().rateLimit);
    // Stopped requests are counted in the progress as well: in the first row 12 failures and 5
    // stopped requests make 17, and the 3 devices never asked are left out.
    verifyProgressCounts(run, 0, asked, 20);
}

void TestCatalogPreloader::timeLimits_data()
{
    QTest::addColumn<int>("concurrency");
    QTest::addColumn<int>("requestTimeoutMs");
    QTest::addColumn<int>("maximumDurationMs");
    QTest::addColumn<int>("slowDelayMs"); // D01's delay; the others take 60 ms
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("failed");

    // D01 needs 150 ms but may take only 100, so it is stopped, while the other five answer at 60
    // ms. The run's own limit of 10000 ms plays no part.
    QTest::newRow("a request slower than its limit fails alone")
        << 6 << 100 << 10000 << 150 << numbered(6) << QStringList{"D01"};
    // With two slots, D00 and D01 answer at 60 ms, and D02 and D03 start then. They would end at
    // 120 ms but are stopped at 100, and D04 and D05 are never asked, so four devices fail.
    QTest::newRow("deadline during the run")
        << 2 << 10000 << 100 << 60 << numbered(4) << QStringList{"D02", "D03", "D04", "D05"};
}

void TestCatalogPreloader::timeLimits()
{
    QFETCH(int, concurrency);
    QFETCH(int, requestTimeoutMs);
    QFETCH(int, maximumDurationMs);
    QFETCH(int, slowDelayMs);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, failed);

    m_service->defaultScript = Script{60ms, "device"};
    m_service->scripts.insert("D01", Script{std::chrono::milliseconds(slowDelayMs), "device"});
    CatalogPreloader::Policy policy;
    policy.concurrency = concurrency;
    policy.requestTimeout = std::chrono::milliseconds(requestTimeoutMs);
    policy.maximumDuration = std::chrono::milliseconds(maximumDurationMs);
    const auto run = startRun(numbered(6), {}, policy, false);
    finish(run);

    QCOMPARE(m_service->asked, asked);
    QCOMPARE(run->result().failedIdentifiers, setOf(failed));
    QCOMPARE(run->result().incompleteIdentifiers, setOf(failed));
    QVERIFY(!run->result().rateLimit);
    // The requests that ran out of time were stopped, not waited for.
    for (const QString& identifier : std::as_const(m_service->stopped))
        QVERIFY(failed.contains(identifier));
    // The bound is 160 ms in the first row and 100 ms in the second. In the second, waiting for
    // D02 and D03 to finish would have taken the clock to 120.
    QVERIFY(m_clock->now() <= std::chrono::milliseconds(std::min(maximumDurationMs, requestTimeoutMs + 60)));
}

void TestCatalogPreloader::cancellationStopsTheRun_data()
{
    QTest::addColumn<int>("cancelAt"); // answers counted when the token is cancelled; -2: before the run
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("answered");
    QTest::addColumn<int>("lastCount");

    // With three slots, D00 answers and D03 takes its place; the answer of D01 then triggers the
    // cancellation while D02 and D03 are waiting. Both are stopped and still counted, so the last
    // count is 2 + 2 = 4.
    QTest::newRow("cancelled after two answers")
        << 2 << QStringList{"D00", "D01", "D02", "D03"} << QStringList{"D00", "D01"} << 4;
    // No request reaches the service, yet the count still goes up to 3, the concurrency set in the
    // test.
    QTest::newRow("cancelled before the run") << -2 << QStringList{} << QStringList{} << 3;
}

void TestCatalogPreloader::cancellationStopsTheRun()
{
    QFETCH(int, cancelAt);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, answered);
    QFETCH(int, lastCount);

    // Has to happen before startRun, so that the run meets a cancelled token from its very
    // beginning.
    if (cancelAt == -2)
        m_token.cancel();
    CatalogPreloader::Policy policy;
    policy.concurrency = 3;
    const QStringList identifiers = numbered(10);
    const auto run = startRun(identifiers, {}, policy, false, false, cancelAt);
    // finish also checks that no error came out, so a cancelled run must end with a partial result
    // and not with a CancellationError.
    finish(run);

    QCOMPARE(m_service->asked, asked);
    QSet<QString> failed = setOf(identifiers);
    for (const QString& identifier : answered)
        failed.remove(identifier);
    // All devices without an answer are failed, including the ones not asked before the
    // cancellation. None is deferred, since that is kept for rate limits.
    QCOMPARE(run->result().failedIdentifiers, failed);
    QCOMPARE(run->result().incompleteIdentifiers, failed);
    QCOMPARE(setOf(run->result().catalog.entries().keys()), setOf(answered));
    QVERIFY(!run->result().rateLimit);
    // Requests in flight at the stop are cancelled.
    QCOMPARE(setOf(m_service->stopped), setOf(asked) - setOf(answered));
    verifyProgressCounts(run, 0, lastCount, 10);
}

void TestCatalogPreloader::foldsAnswersIn_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("outcome"); // of A's request
    QTest::addColumn<QString>("storedUnder");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("builds");
    // The two flags differ: "failed" says that the request for A brought no device answer, and
    // "incomplete" says that the final catalogue has no device entry for A.
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("incomplete");

    QTest::newRow("device answer") << QStringList{} << "device" << "A" << "device" << 1 << false << false;
    QTest::newRow("absent build list counts as empty")
        << QStringList{} << "noList" << "A" << "device" << 0 << false << false;
    QTest::newRow("fallback answer") << QStringList{} << "fallback" << "A" << "fallback" << 1 << true << true;
    // The entry is 86400 seconds old, past the launch limit of 43200, so A is asked again. It
    // takes the one build of the fallback answer but keeps its source device, and so A is failed
    // without being incomplete.
    QTest::newRow("fallback over an old device entry")
        << QStringList{"A:device:-86400"} << "fallback" << "A" << "device" << 1 << true << false;
    // The answer is filed under the identifier it carries. A did get a device answer and is not
    // failed, but it has no entry of its own and stays incomplete.
    QTest::newRow("answer for another identifier")
        << QStringList{} << "other:B" << "B" << "device" << 1 << false << true;
}

void TestCatalogPreloader::foldsAnswersIn()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, outcome);
    QFETCH(QString, storedUnder);
    QFETCH(QString, source);
    QFETCH(int, builds);
    QFETCH(bool, failed);
    QFETCH(bool, incomplete);

    m_service->scripts.insert("A", Script{10ms, outcome});
    const auto run = startRun({"A"}, catalogOf(entries), {}, false);
    finish(run);

    QVERIFY(run->result().catalog.entries().contains(storedUnder));
    const FirmwareCatalog::Entry entry = run->result().catalog.entries().value(storedUnder);
    // Compared as text so that the table can name the source in a plain string column.
    QCOMPARE(RawValues::text(entry.source), source);
    QCOMPARE(entry.firmwares.size(), builds);
    QCOMPARE(run->result().failedIdentifiers.contains("A"), failed);
    QCOMPARE(run->result().incompleteIdentifiers.contains("A"), incomplete);
    QVERIFY(!run->result().incompleteIdentifiers.contains("B")); // not a device of the run
    verifyProgressCounts(run, 0, 1, 1);
}

VELTRANE_GUILESS_TEST_MAIN(TestCatalogPreloader)
#include "tst_catalogpreloader.moc"

/*
 * Checks how the beta firmware pass batches its devices, reports progress, handles failures and
 * keeps to its time budget. Every test gets a new model, manual clock and scripted loader; most
 * start a pass with run(), step the clock until it ends, then read the results from the model and
 * the call records from the loader. Time moves only when a test advances the clock, so limits can
 * be checked to the millisecond. The last test skips the pass and calls the fetch of a single
 * device directly.
 */
#include "CatalogLoading/BetaFirmwarePass.h"
#include "CatalogLoading/CatalogLoader.h"
#include "Support/Async/ManualClock.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModelHarness.h"

#include <algorithm>

using namespace std::chrono;

namespace {

// Identifiers run from iPhone1,1 to iPhone<count>,1, so the number before the comma is the
// device's place in the list.
QList<IPSWDevice> devices(int count)
{
    QList<IPSWDevice> list;
    for (int i = 1; i <= count; ++i)
        list.append(testDevice(QStringLiteral("iPhone%1,1").arg(i)));
    return list;
}

} // namespace

// A beta loader that waits on the manual clock and answers by identifier: a list of one
// build (default), "empty" or "fail". Records the calls and how many ran at once.
class ScriptedBetaLoader
{
public:
    explicit ScriptedBetaLoader(std::shared_ptr<Async::ManualClock> clock) : m_clock(std::move(clock)) {}

    QHash<QString, QString> outcomes;
    // An entry here wins over the common `delay` for that identifier.
    QHash<QString, milliseconds> delays;
    // One second equals one step of runUntilFinished().
    milliseconds delay{1000};
    QStringList asked;
    int running = 0;
    int maxRunning = 0;

    // The returned function holds a bare pointer to this object, which must therefore outlive
    // every call made through it, including calls the pass has given up on.
    BetaFirmwarePass::Loader loader()
    {
        return [this](QString identifier) { return answer(this, std::move(identifier)); };
    }

private:
    // A static coroutine keeps its own copies of the pointer and the identifier in its frame, so
    // it doesn't depend on the function object that started it once it is suspended.
    static QCoro::Task<QList<IPSWFirmware>> answer(ScriptedBetaLoader* self, QString identifier)
    {
        self->asked.append(identifier);
        // The increment comes first, so the call counts itself: with five others running the
        // maximum becomes 6.
        self->maxRunning = std::max(self->maxRunning, ++self->running);
        const QString outcome = self->outcomes.value(identifier);
        // No cancellation token reaches this sleep, so a call whose caller stopped waiting still
        // sleeps until the clock passes its delay.
        auto sleep = self->m_clock->sleepFor(self->delays.value(identifier, self->delay), {});
        // If the sleep itself throws, the call still has to leave the running count, or later
        // maxima would be too high.
        try {
            co_await std::move(sleep);
        } catch (...) {
            --self->running;
            throw;
        }
        --self->running;
        // Scripted failures come after the delay and after the count is lowered, so they occupy a
        // slot just as long as a success.
        if (outcome == QLatin1String("fail"))
            throw std::runtime_error("AppleDB unavailable");
        if (outcome == QLatin1String("empty"))
            co_return QList<IPSWFirmware>{};
        IPSWFirmware beta;
        beta.identifier = identifier;
        beta.version = QStringLiteral("18.0");
        beta.buildid = QStringLiteral("22A5282m");
        beta.isBeta = true;
        co_return QList<IPSWFirmware>{beta};
    }

    std::shared_ptr<Async::ManualClock> m_clock;
};

class TstBetaFirmwarePass : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Texts come back as their keys, which lets the tests compare with
    // "catalog.loading.betas_incomplete" in any language.
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init();
    void cleanup();

    void batchesReportTheirCounts();
    void zeroConcurrencyStillProcessesOneAtATime();
    void emptyListCountsAsAnEntry();
    void failingDeviceSetsTheNotice_data();
    void failingDeviceSetsTheNotice();
    void budgetRunsOutAfterTheSecondBatch();
    void emptyDeviceList();
    void callIsLimitedToTheTimeLeft();

private:
    // Starts the pass and returns while it may still be waiting on the clock. The request limit is
    // fixed at 25 s, above the longest delay used with it (20 s), so the tests that go through
    // here never reach it.
    std::shared_ptr<TaskOutcome<void>> run(const QList<IPSWDevice>& list, int concurrency = 6,
                                           seconds budget = seconds(180))
    {
        CatalogPreloader::Policy policy;
        policy.concurrency = concurrency;
        policy.maximumDuration = budget;
        policy.requestTimeout = seconds(25);
        return track(BetaFirmwarePass::run(model().catalogLoader().host(), m_alive, list, m_loader->loader(), policy,
                                           m_clock, {}));
    }
    // Valid only between init() and cleanup(), since the harness exists only then.
    IPSWViewModel& model() { return *m_harness->model; }
    // Advances the clock a second at a time until the pass ends (at most `limit`).
    void runUntilFinished(const std::shared_ptr<TaskOutcome<void>>& outcome, seconds limit = seconds(400))
    {
        for (seconds passed{0}; !outcome->finished() && passed < limit; passed += seconds(1))
            m_clock->advance(seconds(1));
        // On failure this returns from the helper alone; the calling test goes on to its own
        // checks.
        QVERIFY(outcome->finished());
    }

    std::unique_ptr<ViewModelHarness> m_harness;
    std::shared_ptr<Async::ManualClock> m_clock;
    std::unique_ptr<ScriptedBetaLoader> m_loader;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    QList<qint64> m_completed;
    std::vector<Subscription> m_subscriptions;
};

void TstBetaFirmwarePass::init()
{
    m_harness = std::make_unique<ViewModelHarness>();
    m_clock = std::make_shared<Async::ManualClock>();
    m_loader = std::make_unique<ScriptedBetaLoader>(m_clock);
    m_harness->make(std::make_shared<ScriptedStateStore>());
    m_completed.clear();
    // Seeded with 5 of 5 from an earlier phase, before subscribing, so that the switch to the beta
    // phase is visible as a first entry of 5.
    model().setCatalogLoadProgress(CatalogLoadProgress{CatalogLoadProgress::Phase::histories, 5, 5, true});
    m_subscriptions.push_back(model().catalogLoadProgressPublisher().subscribeToChanges(
        [this](const std::optional<CatalogLoadProgress>& progress) {
            if (progress && progress->phase == CatalogLoadProgress::Phase::betas)
                m_completed.append(progress->unitsCompleted);
        }));
}

void TstBetaFirmwarePass::cleanup()
{
    // The subscription callback writes to this object, so it goes before the model. The clock then
    // moves while the loader still exists, because sleeping calls lower its running count when
    // they wake.
    m_subscriptions.clear();
    m_harness.reset();
    m_clock->advance(hours(1)); // calls cut off by a time limit end before their loader goes
    m_loader.reset();
    m_clock.reset();
}

void TstBetaFirmwarePass::batchesReportTheirCounts()
{
    auto outcome = run(devices(13));
    // The total is already set before the clock has moved.
    QCOMPARE(model().catalogLoadProgress()->unitsTotal, 13);
    runUntilFinished(outcome);
    // The phase change (counts kept), the reset to 0, the total, then one per batch.
    QCOMPARE(m_completed, QList<qint64>({5, 0, 0, 6, 12, 13}));
    QCOMPARE(m_loader->maxRunning, 6);
    QCOMPARE(model().betaFirmwares().size(), 13);
    QCOMPARE(model().catalogLoadWarning(), std::nullopt);
}

void TstBetaFirmwarePass::zeroConcurrencyStillProcessesOneAtATime()
{
    auto outcome = run(devices(3), 0);
    runUntilFinished(outcome);
    QCOMPARE(m_loader->maxRunning, 1);
    // Skips the three entries made before the first batch (5, 0, 0); what remains shows three
    // batches of one device.
    QCOMPARE(m_completed.mid(3), QList<qint64>({1, 2, 3}));
}

void TstBetaFirmwarePass::emptyListCountsAsAnEntry()
{
    m_loader->outcomes.insert(QStringLiteral("iPhone2,1"), QStringLiteral("empty"));
    auto outcome = run(devices(2));
    runUntilFinished(outcome);
    QCOMPARE(model().betaFirmwares().value(QStringLiteral("iPhone2,1")), QList<IPSWFirmware>());
    // value() also returns an empty list for a missing key, so only contains() proves that the
    // device was recorded.
    QVERIFY(model().betaFirmwares().contains(QStringLiteral("iPhone2,1")));
    QCOMPARE(model().catalogLoadWarning(), std::nullopt);
}

// A notice already present is kept; the one about incomplete betas appears only where there was
// none.
void TstBetaFirmwarePass::failingDeviceSetsTheNotice_data()
{
    QTest::addColumn<std::optional<QString>>("earlierNotice");
    QTest::addColumn<QString>("notice");
    QTest::newRow("none before") << std::optional<QString>() << QStringLiteral("catalog.loading.betas_incomplete");
    QTest::newRow("partial before") << std::optional<QString>(QStringLiteral("catalog.loading.partial 2"))
                                    << QStringLiteral("catalog.loading.partial 2");
}

void TstBetaFirmwarePass::failingDeviceSetsTheNotice()
{
    QFETCH(std::optional<QString>, earlierNotice);
    QFETCH(QString, notice);
    model().setCatalogLoadWarning(earlierNotice);
    m_loader->outcomes.insert(QStringLiteral("iPhone2,1"), QStringLiteral("fail"));
    auto outcome = run(devices(3));
    runUntilFinished(outcome);
    // The failed device gets no entry at all, unlike one that answered with an empty list, and the
    // device after it is still loaded.
    QCOMPARE(model().betaFirmwares().keys(),
             QList<QString>({QStringLiteral("iPhone1,1"), QStringLiteral("iPhone3,1")}));
    QCOMPARE(model().catalogLoadWarning(), std::optional<QString>(notice));
}

void TstBetaFirmwarePass::budgetRunsOutAfterTheSecondBatch()
{
    // Each call takes 20 s; the budget of 40 s ends after two batches.
    m_loader->delay = seconds(20);
    model().setBetaFirmwares({{QStringLiteral("iPod9,1"), {}}}); // replaced as a whole
    // The batches run from 0 to 20 s and from 20 to 40 s. The budget is then spent, so iPhone13,1,
    // the 13th device, is never asked for, and leaving it out raises the same notice as a failure.
    auto outcome = run(devices(13), 6, seconds(40));
    runUntilFinished(outcome);
    QCOMPARE(m_loader->asked.size(), 12);
    QCOMPARE(model().betaFirmwares().size(), 12);
    QVERIFY(!model().betaFirmwares().contains(QStringLiteral("iPhone13,1")));
    QVERIFY(!model().betaFirmwares().contains(QStringLiteral("iPod9,1")));
    QCOMPARE(model().catalogLoadWarning(), std::optional<QString>(QStringLiteral("catalog.loading.betas_incomplete")));
}

void TstBetaFirmwarePass::emptyDeviceList()
{
    model().setBetaFirmwares({{QStringLiteral("iPhone9,1"), {}}});
    auto outcome = run({});
    // With no devices the pass ends without a clock step, yet it still clears the earlier entry.
    QVERIFY(outcome->finished());
    QVERIFY(model().betaFirmwares().isEmpty());
    QCOMPARE(model().catalogLoadWarning(), std::nullopt);
}

void TstBetaFirmwarePass::callIsLimitedToTheTimeLeft()
{
    // The deadline lies 4 s ahead: a call is cut at 4 s, not at the 25 s request limit.
    m_loader->delay = seconds(10);
    auto answer = track(BetaFirmwarePass::fetchBetaFirmware(QStringLiteral("iPhone1,1"), m_loader->loader(),
                                                            m_clock->now() + seconds(4), seconds(25), m_clock, {}));
    // One millisecond short of the 4 s left the call is still pending; the next millisecond ends
    // it, although the loader would need 10 s.
    m_clock->advance(milliseconds(3999));
    QVERIFY(!answer->finished());
    m_clock->advance(milliseconds(1));
    QVERIFY(answer->finished());
    QCOMPARE(answer->value->first, QStringLiteral("iPhone1,1"));
    // A call that is cut off ends normally, with its identifier and no list, instead of throwing.
    QCOMPARE(answer->value->second, std::nullopt);
    // A deadline already passed: no call at all.
    auto late = track(BetaFirmwarePass::fetchBetaFirmware(QStringLiteral("iPhone2,1"), m_loader->loader(),
                                                          m_clock->now(), seconds(25), m_clock, {}));
    QVERIFY(late->finished());
    // Only the first call reached the loader.
    QCOMPARE(m_loader->asked, QStringList({QStringLiteral("iPhone1,1")}));
}

VELTRANE_GUILESS_TEST_MAIN(TstBetaFirmwarePass)
#include "tst_betafirmwarepass.moc"

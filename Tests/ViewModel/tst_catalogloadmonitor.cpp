/*
 * Drives the catalogue load monitor through a model with a hand-moved clock and checks what it
 * publishes, times and reports. A load starts in begin(), which takes a number from beginLoad()
 * and sets the first record; later counts go through updateProgress() with that number, while
 * phase changes and the end of the load (nullopt) go through the model's setter. Published
 * records, the workspace gate and the stall reports land in members that init() sets up anew.
 * Durations are exact because they are read off m_clock, but the stall tests also need the Qt
 * event loop to turn so that a waiting coroutine can finish.
 */
#include "CatalogLoading/CatalogLoader.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Support/Async/ManualClock.h"
#include "Support/Async/NextTurn.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModelHarness.h"

#include <QSignalSpy>

using Phase = CatalogLoadProgress::Phase;
using namespace std::chrono;

namespace {

// Fixed values instead of those of the host, so that the "Mac:" line of the diagnostics can be
// compared as a literal on any machine.
SystemInfo testMachine()
{
    SystemInfo system;
    system.systemName = QStringLiteral("Debian GNU/Linux");
    system.systemVersion = QStringLiteral("12.11");
    system.model = QStringLiteral("Test Board");
    system.architecture = QStringLiteral("x86_64");
    return system;
}

// The fourth member is fixed at true here; diagnosticsDuringHistories() needs false and therefore
// builds its record by hand.
CatalogLoadProgress record(Phase phase, qint64 completed = 0, qint64 total = 0)
{
    return CatalogLoadProgress{phase, completed, total, true};
}

// A stall reporter whose answers the test gives, one per report.
struct PendingReports
{
    // Both lists grow together in the reporter set up by init(), so index i in one belongs to
    // index i in the other.
    QList<QString> texts;
    // An empty optional means "not answered yet". The slot is shared between the test, which fills
    // it, and the coroutine that polls it.
    QList<std::shared_ptr<std::optional<bool>>> answers;
};

// The pointer is taken by value so that the coroutine frame keeps the slot alive; the reporter's
// local pointer is gone as soon as the reporter has returned.
QCoro::Task<bool> waitForAnswer(std::shared_ptr<std::optional<bool>> answer)
{
    // Tests whether an answer is present, not what it says: an answer of false ends the loop just
    // as true does.
    while (!*answer)
        co_await Async::nextTurn();
    co_return **answer;
}

} // namespace

class TstCatalogLoadMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With echoed keys the expected texts consist of the key and its arguments, such as
    // "catalog.loading.slow 30s …", and do not depend on a translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init();
    void cleanup();

    void progressOfAnEarlierLoadIsDropped();
    void intermediateProgressIsThrottled();
    void equalRecordIsNotAssigned();
    void gateFollowsTheRecord();
    void phaseTimingsFollowPhaseChanges();
    void slowLoadReport_data();
    void slowLoadReport();
    void unattendedLoadWritesNoReport();
    void diagnosticsWhileIdle();
    void diagnosticsDuringHistories();
    void stallReportStates();
    void stallReportOfAnEarlierLoadChangesNothing();

private:
    // Reaches through m_harness, so it may be used only between init() and cleanup().
    CatalogLoadMonitor& monitor() { return m_harness->model->catalogLoader().monitor(); }
    IPSWViewModel& model() { return *m_harness->model; }
    // A load as the loader starts one, with its first record.
    int begin(Phase phase = Phase::histories, qint64 total = 100)
    {
        // The returned number is what updateProgress() must be given; counts that carry an older
        // number are dropped.
        const int sequence = monitor().beginLoad();
        model().setCatalogLoadProgress(record(phase, 0, total));
        return sequence;
    }

    std::unique_ptr<ViewModelHarness> m_harness;
    std::shared_ptr<Async::ManualClock> m_clock;
    ScriptedModalPanelRunner m_panels;
    std::unique_ptr<WorkspaceLoadGate> m_gate;
    PendingReports m_reports;
    // Every change the model publishes, in order; a nullopt element stands for the end of a load.
    QList<std::optional<CatalogLoadProgress>> m_published;
    std::vector<Subscription> m_subscriptions;
};

// Clock and gate have to exist before make() runs, because the callback passed to it hands both to
// the model's dependencies.
void TstCatalogLoadMonitor::init()
{
    m_harness = std::make_unique<ViewModelHarness>();
    m_clock = std::make_shared<Async::ManualClock>(hours(2));
    m_gate = std::make_unique<WorkspaceLoadGate>(m_panels);
    m_reports = {};
    m_published.clear();
    m_harness->make(std::make_shared<ScriptedStateStore>(), nullptr, [this](IPSWViewModel::Dependencies& dependencies) {
        dependencies.clock = m_clock;
        // A raw pointer: m_gate keeps ownership and has to outlive the model.
        dependencies.catalogLoading.loadGate = m_gate.get();
        dependencies.catalogLoading.systemInfo = testMachine();
        // The second argument is ignored. Each report gets a slot of its own, so a test can answer
        // an early report after a later one was sent.
        dependencies.catalogLoading.stallReporter = [this](QString text, bool) {
            auto answer = std::make_shared<std::optional<bool>>();
            m_reports.texts.append(text);
            m_reports.answers.append(answer);
            return waitForAnswer(answer);
        };
    });
    m_subscriptions.push_back(model().catalogLoadProgressPublisher().subscribeToChanges(
        [this](const std::optional<CatalogLoadProgress>& progress) { m_published.append(progress); }));
}

void TstCatalogLoadMonitor::cleanup()
{
    // Teardown runs from user to used: first the callbacks that write to m_published, then the
    // harness with the model, and last the gate the model points to.
    m_subscriptions.clear();
    m_harness.reset();
    m_gate.reset();
}

void TstCatalogLoadMonitor::progressOfAnEarlierLoadIsDropped()
{
    const int first = begin();
    const int second = begin();
    QCOMPARE(second, first + 1);
    // Removes the records the two begin() calls published, so that what follows comes from
    // updateProgress() alone.
    m_published.clear();
    monitor().updateProgress(50, 100, first);
    QVERIFY(m_published.isEmpty());
    monitor().updateProgress(50, 100, second);
    QCOMPARE(m_published, QList<std::optional<CatalogLoadProgress>>({record(Phase::histories, 50, 100)}));
}

// On the clock: 3/100 passes at 0 ms, 4/100 at 50 ms is dropped as too soon, and 100/100 at 60 ms
// passes although just as close, because a completed count is not held back.
void TstCatalogLoadMonitor::intermediateProgressIsThrottled()
{
    const int sequence = begin();
    m_published.clear();
    monitor().updateProgress(3, 100, sequence);
    m_clock->advance(milliseconds(50));
    monitor().updateProgress(4, 100, sequence);
    m_clock->advance(milliseconds(10));
    monitor().updateProgress(100, 100, sequence);
    QCOMPARE(m_published,
             QList<std::optional<CatalogLoadProgress>>(
                 {record(Phase::histories, 3, 100), record(Phase::histories, 100, 100)}));
    // 100 ms after the last one an intermediate report passes again.
    m_clock->advance(milliseconds(100));
    // Now at 160 ms, exactly 100 ms after the last published count, so the limit itself already
    // passes. The count may also fall, here from 100 to 7.
    monitor().updateProgress(7, 100, sequence);
    QCOMPARE(m_published.last(), std::optional<CatalogLoadProgress>(record(Phase::histories, 7, 100)));
}

void TstCatalogLoadMonitor::equalRecordIsNotAssigned()
{
    const int sequence = begin(Phase::histories, 10);
    m_published.clear();
    const qsizetype timings = monitor().phaseTimings().size();
    // Repeats the 0/10 that begin() has set. It is the first count of this load, so the equality
    // of the records holds it back and not the throttle.
    monitor().updateProgress(0, 10, sequence);
    QVERIFY(m_published.isEmpty());
    QCOMPARE(monitor().phaseTimings().size(), timings);
}

void TstCatalogLoadMonitor::gateFollowsTheRecord()
{
    QSignalSpy changes(m_gate.get(), &WorkspaceLoadGate::loadingChanged);
    QVERIFY(!m_gate->isLoading());
    const int sequence = begin();
    QVERIFY(m_gate->isLoading());
    monitor().updateProgress(100, 100, sequence);
    model().setCatalogLoadProgress(record(Phase::library));
    // One signal for the whole load so far: the count and the change from histories to library
    // keep the gate loading without announcing it again.
    QCOMPARE(changes.count(), 1);
    model().setCatalogLoadProgress(std::nullopt);
    QVERIFY(!m_gate->isLoading());
    QCOMPARE(changes.count(), 2);
}

// A phase gets its timing when it ends, so after five seconds only devices is listed. Histories
// then closes with the load at 3 s + 1 s = 4 s; the count in between neither splits nor restarts
// it.
void TstCatalogLoadMonitor::phaseTimingsFollowPhaseChanges()
{
    const int sequence = begin(Phase::devices, 0);
    m_clock->advance(seconds(2));
    model().setCatalogLoadProgress(record(Phase::histories, 0, 10));
    m_clock->advance(seconds(3));
    monitor().updateProgress(10, 10, sequence); // counts only: no timing
    QCOMPARE(monitor().phaseTimings().size(), 1);
    m_clock->advance(seconds(1));
    model().setCatalogLoadProgress(std::nullopt);
    QCOMPARE(monitor().phaseTimings().size(), 2);
    QCOMPARE(monitor().phaseTimings()[0].phase, Phase::devices);
    QCOMPARE(monitor().phaseTimings()[0].duration, nanoseconds(seconds(2)));
    QCOMPARE(monitor().phaseTimings()[1].phase, Phase::histories);
    QCOMPARE(monitor().phaseTimings()[1].duration, nanoseconds(seconds(4)));
    // With the load over, no phase is open and there is no start time left.
    QCOMPARE(monitor().phaseStartedAt(), std::nullopt);
}

void TstCatalogLoadMonitor::slowLoadReport_data()
{
    QTest::addColumn<QList<int>>("phaseMilliseconds"); // devices, histories, library
    QTest::addColumn<QString>("message");              // empty: no report
    // 800 + 28000 + 1100 = 29900 ms, just short of the 30 s from which a report is written.
    QTest::newRow("29.9 s") << QList<int>{800, 28000, 1100} << QString();
    // Exactly 30000 ms, so the limit is inclusive. Durations are cut to whole seconds (28.1 s
    // gives 28s), and devices with its 0.8 s is left out.
    QTest::newRow("30 s") << QList<int>{800, 28100, 1100}
                          << QStringLiteral("catalog.loading.slow 30s %1 28s \u00B7 %2 1s")
                                 .arg(CatalogLoadProgress::title(Phase::histories),
                                      CatalogLoadProgress::title(Phase::library));
    // 96 s in total, written as 1m 36s. The phases stand in load order, not by length, and library
    // with 0 ms is missing.
    QTest::newRow("minutes") << QList<int>{1000, 95000, 0}
                             << QStringLiteral("catalog.loading.slow 1m 36s %1 1s \u00B7 %2 1m 35s")
                                    .arg(CatalogLoadProgress::title(Phase::devices),
                                         CatalogLoadProgress::title(Phase::histories));
}

void TstCatalogLoadMonitor::slowLoadReport()
{
    QFETCH(QList<int>, phaseMilliseconds);
    QFETCH(QString, message);
    begin(Phase::devices, 0);
    m_clock->advance(milliseconds(phaseMilliseconds[0]));
    model().setCatalogLoadProgress(record(Phase::histories, 0, 5));
    m_clock->advance(milliseconds(phaseMilliseconds[1]));
    model().setCatalogLoadProgress(record(Phase::library));
    m_clock->advance(milliseconds(phaseMilliseconds[2]));
    model().setCatalogLoadProgress(std::nullopt);
    // Taken after the load has ended, so that only an entry written by reportSlowLoad() makes a
    // difference.
    const qsizetype entries = model().activityLog().size();
    monitor().reportSlowLoad();
    // The timings are used up by the call in either case, whether or not the load was slow enough
    // for an entry.
    QVERIFY(monitor().phaseTimings().isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(model().activityLog().size(), entries);
        return;
    }
    QCOMPARE(model().activityLog().size(), entries + 1);
    // The log has its newest entry in front.
    const ActivityLogEntry& entry = model().activityLog().first();
    QCOMPARE(entry.kind, ActivityLogKind::info);
    QCOMPARE(entry.title, QStringLiteral("catalog.loading.slow.title"));
    QCOMPARE(entry.message, message);
}

// Five minutes would be far beyond the 30 s limit, so only the unattended mode can suppress the
// entry. The timings are still cleared.
void TstCatalogLoadMonitor::unattendedLoadWritesNoReport()
{
    m_harness->model->setRunningUnattended(true);
    begin(Phase::histories, 5);
    m_clock->advance(minutes(5));
    model().setCatalogLoadProgress(std::nullopt);
    const qsizetype entries = model().activityLog().size();
    monitor().reportSlowLoad();
    QCOMPARE(model().activityLog().size(), entries);
    QVERIFY(monitor().phaseTimings().isEmpty());
}

// Without a load the Step, Load and "Held for" lines are absent, and the steps read "none".
void TstCatalogLoadMonitor::diagnosticsWhileIdle()
{
    QCOMPARE(monitor().diagnostics(m_clock->now()),
             QStringLiteral("Steps: none\nBeta firmware: off\nMac: Test Board, Debian GNU/Linux 12.11, x86_64"));
}

void TstCatalogLoadMonitor::diagnosticsDuringHistories()
{
    m_harness->settings->setShowBetaFirmware(true);
    const int sequence = begin(Phase::devices, 0);
    m_clock->advance(milliseconds(1200));
    // The false in the last member is what the text shows as "Load: refresh".
    model().setCatalogLoadProgress(CatalogLoadProgress{Phase::histories, 0, 140, false});
    m_clock->advance(seconds(10));
    monitor().updateProgress(12, 140, sequence);
    m_clock->advance(milliseconds(340));
    // Held since the load began: 1.2 + 10 + 0.34 = 11.54 s, shown as 11.5s. The open phase counts
    // from its own start, 10.34 s, and is marked "so far".
    QCOMPARE(monitor().diagnostics(m_clock->now()),
             QStringLiteral("Step: histories (4 of 7), 12/140\n"
                            "Load: refresh\n"
                            "Held for: 11.5s\n"
                            "Steps: devices 1.2s, histories 10.3s so far\n"
                            "Beta firmware: on\n"
                            "Mac: Test Board, Debian GNU/Linux 12.11, x86_64"));
}

void TstCatalogLoadMonitor::stallReportStates()
{
    monitor().sendStallReport(false); // no load: nothing
    QVERIFY(m_reports.texts.isEmpty());

    begin();
    monitor().sendStallReport(true);
    monitor().sendStallReport(true);
    // The second call came while the first report was still unanswered, and so sent nothing.
    QCOMPARE(m_reports.texts.size(), 1);
    QVERIFY(m_reports.texts.first().startsWith(QStringLiteral("Step: histories (4 of 7), 0/100")));
    QCOMPARE(model().catalogStallReport(), CatalogStallReportState::sending);
    *m_reports.answers.first() = false;
    // The coroutine sees the answer only on a later turn of the event loop, hence the polling
    // comparison.
    QTRY_COMPARE(model().catalogStallReport(), CatalogStallReportState::failed);

    monitor().sendStallReport(true); // a failure may be tried again
    QCOMPARE(m_reports.texts.size(), 2);
    *m_reports.answers.last() = true;
    QTRY_COMPARE(model().catalogStallReport(), CatalogStallReportState::sent);
    monitor().sendStallReport(true);
    // Once a report was sent, further calls for the same load do nothing.
    QCOMPARE(m_reports.texts.size(), 2);

    model().setCatalogLoadProgress(std::nullopt); // the load ended
    QCOMPARE(model().catalogStallReport(), CatalogStallReportState::sent);
}

void TstCatalogLoadMonitor::stallReportOfAnEarlierLoadChangesNothing()
{
    begin();
    monitor().sendStallReport(false);
    begin(); // a new load: idle again
    QCOMPARE(model().catalogStallReport(), CatalogStallReportState::idle);
    *m_reports.answers.first() = true;
    // Gives the coroutine time to pick up the late answer. Without the wait the last check would
    // hold even if that answer were applied.
    QTest::qWait(20);
    QCOMPARE(model().catalogStallReport(), CatalogStallReportState::idle);
}

VELTRANE_GUILESS_TEST_MAIN(TstCatalogLoadMonitor)
#include "tst_catalogloadmonitor.moc"

/*
 * Drives the path from a scripted probe through the checker and FdaStatusModel to the banner.
 * Delays run on a manual scheduler while probes run on a real thread pool, so the tests wait in
 * two ways: advance() moves the polling time, and the QTRY_ macros spin the event loop until a
 * result has come back. Answers have to be scripted before anything starts a probe, because an
 * empty script reads as undetermined.
 */
#include "ScriptedAccessProbe.h"
#include "Support/Fixtures/RecordingRelauncher.h"
#include "Support/Window/WindowHarness.h"

#include "Onboarding/FdaDragGuide.h"
#include "Onboarding/FdaStatusBanner.h"
#include "Onboarding/FdaStatusModel.h"
#include "Support/Async/ManualClock.h"
#include "Support/Async/ManualScheduler.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;


namespace {

// A checker over a scripted probe, a manual scheduler and a pool of its own.
struct BannerBench
{
    ScriptedAccessProbe probe;
    RecordingRelauncher relauncher;
    // Held by pointer so that a test can destroy the checker ahead of the rest of the bench.
    std::unique_ptr<FullDiskAccessChecker> checker =
        std::make_unique<FullDiskAccessChecker>(std::make_shared<Async::ManualClock>(), relauncher, probe.reader());
    Async::ManualScheduler scheduler;
    // Declared last and so destroyed first: the destructor of QThreadPool waits for running work,
    // and the checker, relauncher and probe that this work uses are still there.
    QThreadPool pool;

    std::unique_ptr<FdaStatusModel> model(FullDiskAccessStatus initial)
    {
        return std::make_unique<FdaStatusModel>(*checker, initial, scheduler, pool);
    }
};

// Takes the first argument of each recorded call, so it serves both recheckCompleted and
// statusChanged.
QList<FullDiskAccessStatus> reported(const QSignalSpy& spy)
{
    QList<FullDiskAccessStatus> statuses;
    for (const QList<QVariant>& call : spy)
        statuses << call.first().value<FullDiskAccessStatus>();
    return statuses;
}

// Keeps the order of visibleButtons(), so a comparison checks the order of the buttons as well as
// their presence. With key echo on, the texts are the string keys.
QStringList buttonTexts(const FdaStatusBanner& banner)
{
    QStringList texts;
    for (QPushButton* button : banner.visibleButtons())
        texts << button->text();
    return texts;
}

} // namespace

class tst_FdaStatusBanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // QSignalSpy stores arguments as QVariant, so the enum must be known to the meta-type
        // system before reported() can read it back.
        qRegisterMetaType<FullDiskAccessStatus>();
        L10n::setKeyEchoMode(true);
    }

    // Both spies are attached before the banner is built, so a report sent during its construction
    // would be counted too. The script holds one answer, which repeats for the appearance and for
    // the button.
    void initialStatusIsNotReportedButEveryRecheckIs()
    {
        BannerBench bench;
        bench.probe.answer(FullDiskAccessStatus::denied);
        auto model = bench.model(FullDiskAccessStatus::denied);
        QSignalSpy rechecks(model.get(), &FdaStatusModel::recheckCompleted);
        QSignalSpy changes(model.get(), &FdaStatusModel::statusChanged);
        FdaStatusBanner banner(*model, true);
        QCOMPARE(rechecks.size(), 0);

        banner.show(); // the appearance re-check
        QTRY_COMPARE(rechecks.size(), 1);
        banner.visibleButtons().last()->click(); // "welcome.fda.recheck"
        QTRY_COMPARE(rechecks.size(), 2);
        QCOMPARE(reported(rechecks), (QList{FullDiskAccessStatus::denied, FullDiskAccessStatus::denied}));
        QCOMPARE(changes.size(), 0); // unchanged results still report, but change nothing
    }

    // The three answers match three probes in order: the appearance, the poll at 1500 ms and the
    // poll at 3000 ms. The last answer repeats, so a poll too many would show in the probe count
    // and not as a different status.
    void pollingEndsAtTheFirstGrantedAnswer()
    {
        BannerBench bench;
        bench.probe.answer(FullDiskAccessStatus::denied);       // appearance
        bench.probe.answer(FullDiskAccessStatus::undetermined); // first poll
        bench.probe.answer(FullDiskAccessStatus::granted);      // second poll, and every one after
        auto model = bench.model(FullDiskAccessStatus::denied);
        QSignalSpy rechecks(model.get(), &FdaStatusModel::recheckCompleted);
        FdaStatusBanner banner(*model, true);
        banner.show();
        QTRY_COMPARE(rechecks.size(), 1);
        QVERIFY(model->isPolling());

        // One millisecond short of the 1500 ms interval no second probe may start; the next
        // millisecond completes it.
        bench.scheduler.advance(1499ms);
        QCOMPARE(bench.probe.probesStarted(), 1);
        bench.scheduler.advance(1ms);
        QTRY_COMPARE(rechecks.size(), 2);
        // The next wait starts only when the probe has ended.
        QCOMPARE(bench.scheduler.pendingCount(), 1);
        bench.scheduler.advance(1500ms);
        QTRY_COMPARE(rechecks.size(), 3);
        QCOMPARE(model->status(), FullDiskAccessStatus::granted);
        QVERIFY(!model->isPolling());
        QCOMPARE(bench.scheduler.pendingCount(), 0);
        // Ten seconds would hold six more intervals. The short real wait gives a pool thread time
        // to count itself before the total is compared with 3.
        bench.scheduler.advance(10s);
        QTest::qWait(20);
        QCOMPARE(bench.probe.probesStarted(), 3);
        QCOMPARE(
            reported(rechecks),
            (QList{FullDiskAccessStatus::denied, FullDiskAccessStatus::undetermined, FullDiskAccessStatus::granted}));
        // Granted: the card is its header alone.
        QVERIFY(banner.visibleButtons().isEmpty());
        QVERIFY(!banner.isCheckingRowShown());
    }

    // Two probes are expected, one for the appearance and one for the poll 1500 ms later. Polling
    // ends although the status was granted all along, so the end can't depend on a change of
    // status.
    void grantedFromTheStartPollsOnceAndEnds()
    {
        BannerBench bench;
        bench.probe.answer(FullDiskAccessStatus::granted);
        auto model = bench.model(FullDiskAccessStatus::granted);
        FdaStatusBanner banner(*model, true);
        QVERIFY(banner.visibleButtons().isEmpty());
        banner.show();
        QTRY_COMPARE(bench.probe.probesStarted(), 1);
        bench.scheduler.advance(1500ms);
        QTRY_VERIFY(!model->isPolling());
        QCOMPARE(bench.probe.probesStarted(), 2);
    }

    // No banner exists here, so nothing polls and the one probe can only come from the activation.
    // The delay is tested at its edge: nothing at 249 ms, a probe at 250 ms.
    void activationRechecksAfterAQuarterSecond()
    {
        BannerBench bench;
        bench.probe.answer(FullDiskAccessStatus::granted);
        auto model = bench.model(FullDiskAccessStatus::denied);
        QSignalSpy rechecks(model.get(), &FdaStatusModel::recheckCompleted);
        model->applicationBecameActive();
        bench.scheduler.advance(249ms);
        // Real time for a pool thread, so that a probe started too early would be seen in the
        // count.
        QTest::qWait(10);
        QCOMPARE(bench.probe.probesStarted(), 0);
        bench.scheduler.advance(1ms);
        QTRY_COMPARE(rechecks.size(), 1);
        QCOMPARE(model->status(), FullDiskAccessStatus::granted);
    }

    // Needs two pool threads at once: the first probe blocks on its semaphore while the second one
    // runs to its end. The model has to go by the order in which the probes were started, not by
    // the order in which they answer.
    void anOlderSlowProbeLosesToANewerOne()
    {
        BannerBench bench;
        const auto slow = bench.probe.answerHeld(FullDiskAccessStatus::denied);
        bench.probe.answer(FullDiskAccessStatus::granted);
        auto model = bench.model(FullDiskAccessStatus::undetermined);
        QSignalSpy rechecks(model.get(), &FdaStatusModel::recheckCompleted);
        QSignalSpy changes(model.get(), &FdaStatusModel::statusChanged);
        model->refresh(); // started first, answers last
        // The first probe must have taken the held answer before the second refresh starts, or the
        // two could swap answers.
        QTRY_COMPARE(bench.probe.probesStarted(), 1);
        model->refresh();
        QTRY_COMPARE(rechecks.size(), 1);
        slow->release();
        // Once the slow worker has ended, its denied result may still be queued for this thread.
        // The wait lets it arrive, and the single entry in each list shows that it was dropped.
        QTRY_COMPARE(bench.pool.activeThreadCount(), 0);
        QTest::qWait(20);
        QCOMPARE(model->status(), FullDiskAccessStatus::granted);
        QCOMPARE(reported(rechecks), QList{FullDiskAccessStatus::granted});
        QCOMPARE(reported(changes), QList{FullDiskAccessStatus::granted});
    }

    void buttonRowsBeforeAndAfterOpeningSystemSettings()
    {
        BannerBench bench;
        bench.probe.answer(FullDiskAccessStatus::denied);
        auto model = bench.model(FullDiskAccessStatus::denied);
        FdaStatusBanner banner(*model, true);
        banner.resize(620, 560);
        banner.show();
        QCOMPARE(buttonTexts(banner), (QStringList{"welcome.fda.button", "welcome.fda.recheck"}));
        QVERIFY(!banner.isCheckingRowShown());

        // Opening the settings puts the relaunch button between the other two, which is why the
        // later click uses index 1.
        banner.visibleButtons().first()->click();
        QVERIFY(model->didOpenSettings());
        QCOMPARE(buttonTexts(banner),
                 (QStringList{"welcome.fda.button", "welcome.fda.relaunch", "welcome.fda.recheck"}));
        QVERIFY(banner.isCheckingRowShown());

        banner.visibleButtons().at(1)->click();
        QCOMPARE(bench.relauncher.requests, 1);
        QTRY_COMPARE(bench.pool.activeThreadCount(), 0);
    }

    // Neither banner is shown, so the constructor argument alone decides whether there is a guide.
    // Leaving it out does not take away the two buttons.
    void guideFollowsShowGuide()
    {
        BannerBench bench;
        auto model = bench.model(FullDiskAccessStatus::denied);
        FdaStatusBanner without(*model, false);
        QVERIFY(!without.guide());
        QCOMPARE(without.visibleButtons().size(), qsizetype(2));
        FdaStatusBanner with(*model, true);
        QVERIFY(with.guide());
    }

    // The dragged item and the checker's own provider must name the same local file, and that file
    // must exist for a drop to be of use.
    void dragCarriesTheBundleURL()
    {
        const std::unique_ptr<QMimeData> data = FdaDragIcon::dragData();
        QCOMPARE(data->urls().size(), qsizetype(1));
        const QUrl url = data->urls().first();
        QVERIFY(url.isLocalFile());
        QCOMPARE(url, FullDiskAccessChecker::appBundleItemProvider()->urls().first());
        QVERIFY(QFileInfo::exists(url.toLocalFile()));
    }

    // Taking the banner away stops the polling but not a probe already under way. The hold keeps
    // that probe open across the reset, so its answer surely comes after the banner has gone.
    void aProbeEndingAfterItsBannerIsGoneStillReachesTheModel()
    {
        BannerBench bench;
        const auto hold = bench.probe.answerHeld(FullDiskAccessStatus::granted);
        auto model = bench.model(FullDiskAccessStatus::denied);
        QSignalSpy rechecks(model.get(), &FdaStatusModel::recheckCompleted);
        auto banner = std::make_unique<FdaStatusBanner>(*model, true);
        banner->show();
        QTRY_COMPARE(bench.probe.probesStarted(), 1);
        banner.reset();
        QVERIFY(!model->isPolling());
        hold->release();
        QTRY_COMPARE(rechecks.size(), 1);
        QCOMPARE(model->status(), FullDiskAccessStatus::granted);
    }

    void destroyingTheModelMidProbeWaitsBeforeTheCheckerGoes()
    {
        // The owner destroys the banner, its model and then the checker while a probe runs.
        // The model waits for the probe, so the checker is never used after it is gone (the
        // sanitizer would stop on it).
        BannerBench bench;
        const auto hold = bench.probe.answerHeld(FullDiskAccessStatus::denied);
        auto model = bench.model(FullDiskAccessStatus::denied);
        auto banner = std::make_unique<FdaStatusBanner>(*model, true);
        banner->show();
        QTRY_COMPARE(bench.probe.probesStarted(), 1);
        // model.reset() blocks this thread until the probe ends, so another thread has to release
        // it. The 50 ms leave time for the resets to begin while the probe is still held, and the
        // lambda's copy of the handle keeps the semaphore alive.
        std::thread releaser([hold] {
            std::this_thread::sleep_for(50ms);
            hold->release();
        });
        banner.reset();
        model.reset();
        bench.checker.reset();
        releaser.join();
        QCOMPARE(bench.pool.activeThreadCount(), 0);
        QTest::qWait(20); // the posted result, had it outlived the model, would land now
    }
};

VELTRANE_TEST_MAIN(tst_FdaStatusBanner)
#include "tst_fdastatusbanner.moc"

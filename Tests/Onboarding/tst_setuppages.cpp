/*
 * Tests the access page and the destination page separately from the flow that shows them. The
 * access tests script the answers of the permission probe and move time by hand through a manual
 * scheduler, while the probes run on a thread pool, so their results are awaited with the QTRY
 * macros. Answers must be queued before the page opens, because showing it starts the first probe.
 * The destination tests script the folder chooser and compare the selected card, the texts and the
 * recorded settings writes.
 */
#include "ScriptedAccessProbe.h"
#include "Support/Fixtures/RecordingRelauncher.h"
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Onboarding/FdaStatusModel.h"
#include "Onboarding/SetupAccessPage.h"
#include "Onboarding/SetupDestinationPage.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Support/Async/ManualClock.h"
#include "Support/Async/ManualScheduler.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;


namespace {

// The access page over a scripted checker, with the flow's status model.
struct AccessBench
{
    SettingsFixture fixture;
    ScriptedAccessProbe probe;
    RecordingRelauncher relauncher;
    // Members are initialised in the order they are declared, so the relauncher and the probe must
    // stay above the checker, which uses both here.
    FullDiskAccessChecker checker{std::make_shared<Async::ManualClock>(), relauncher, probe.reader()};
    Async::ManualScheduler scheduler;
    QThreadPool pool;
    std::unique_ptr<FdaStatusModel> status;
    std::unique_ptr<SetupAccessPage> page;

    // The status model comes first because the page is built over it. Anything that should apply
    // to the first probe has to be scripted before this call.
    void open(FullDiskAccessStatus initial)
    {
        status = std::make_unique<FdaStatusModel>(checker, initial, scheduler, pool);
        page = std::make_unique<SetupAccessPage>(*status, fixture.settings(), scheduler);
        page->resize(632, 420);
        page->show();
    }

    ~AccessBench()
    {
        // The page refers to the status model, so it goes first; the model goes next, while the
        // scheduler, pool and checker it was given still exist.
        page.reset();
        status.reset();
    }
};

// Passed to the pages in place of the real home folder, so the shortened paths are the same on
// every machine.
const QString home = QStringLiteral("/home/ada");

} // namespace

class tst_SetupPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<FullDiskAccessStatus>();
        L10n::setKeyEchoMode(true);
    }

    // Access page.

    void grantAfterMissingContinuesOnceAfterTheDelay()
    {
        AccessBench bench;
        bench.probe.answer(FullDiskAccessStatus::granted);
        bench.open(FullDiskAccessStatus::denied);
        QSignalSpy continued(bench.page.get(), &SetupAccessPage::continueAfterGrant);
        // Starting from denied is enough to count as having seen the permission missing, and that
        // is what allows the page to continue by itself later.
        QVERIFY(bench.page->sawPermissionMissing());
        // Runs the event loop until the answer from the worker thread has reached the model; a
        // plain comparison could run too early.
        QTRY_COMPARE(bench.status->status(), FullDiskAccessStatus::granted);
        QVERIFY(bench.page->isGrantedCardShown());
        QVERIFY(bench.page->isContinuingRowShown());

        // Pins the delay to 1400 ms: nothing may happen at 1399, and one more millisecond must
        // trigger it.
        bench.scheduler.advance(1399ms);
        QCOMPARE(continued.size(), 0);
        bench.scheduler.advance(1ms);
        QCOMPARE(continued.size(), 1);
        QVERIFY(!bench.page->isContinuingRowShown());
        // Ten more seconds of scheduler time and a short real wait would bring out a second signal
        // from a repeating timer or a later probe.
        bench.scheduler.advance(10s);
        QTest::qWait(20);
        QCOMPARE(continued.size(), 1);
    }

    void grantedFromTheStartNeverContinues()
    {
        AccessBench bench;
        bench.probe.answer(FullDiskAccessStatus::granted);
        // The page never sees the permission missing, so there is no change to react to and the
        // user has to press Next.
        bench.open(FullDiskAccessStatus::granted);
        QSignalSpy continued(bench.page.get(), &SetupAccessPage::continueAfterGrant);
        QTRY_COMPARE(bench.probe.probesStarted(), 1);
        bench.scheduler.advance(5s);
        // Waits until the model has stopped polling, so that the checks below run after the
        // probe's answer was handled and not before.
        QTRY_VERIFY(!bench.status->isPolling());
        QCOMPARE(continued.size(), 0);
        QVERIFY(bench.page->isGrantedCardShown());
        QVERIFY(!bench.page->isContinuingRowShown());
    }

    void accessLostWithinTheDelayCancelsTheContinuation()
    {
        AccessBench bench;
        bench.probe.answer(FullDiskAccessStatus::granted); // appearance
        bench.probe.answer(FullDiskAccessStatus::denied);  // the activation re-check
        bench.open(FullDiskAccessStatus::denied);
        QSignalSpy continued(bench.page.get(), &SetupAccessPage::continueAfterGrant);
        QTRY_COMPARE(bench.status->status(), FullDiskAccessStatus::granted);
        // 700 + 250 = 950 ms, which is less than 1400, so the continuation is still pending when
        // the second answer takes the access away.
        bench.scheduler.advance(700ms);
        bench.status->applicationBecameActive();
        bench.scheduler.advance(250ms);
        QTRY_COMPARE(bench.status->status(), FullDiskAccessStatus::denied);
        QVERIFY(!bench.page->isContinuationPending());
        // Brings the total to 1950 ms, well past the 1400 at which a continuation that was not
        // cancelled would have fired.
        bench.scheduler.advance(1s);
        QCOMPARE(continued.size(), 0);
        QVERIFY(!bench.page->isGrantedCardShown());
    }

    void aSlowDeniedDoesNotCancelTheContinuation()
    {
        AccessBench bench;
        // Held answers keep their probe running until release(), which lets the older probe finish
        // after the newer one.
        const auto slow = bench.probe.answerHeld(FullDiskAccessStatus::denied); // appearance
        bench.probe.answer(FullDiskAccessStatus::granted);
        bench.open(FullDiskAccessStatus::denied);
        QSignalSpy continued(bench.page.get(), &SetupAccessPage::continueAfterGrant);
        // The first probe must have started, and so have taken the held answer, before the button
        // starts a second one; otherwise the two could get each other's answers.
        QTRY_COMPARE(bench.probe.probesStarted(), 1);
        bench.page->checkAgainButton()->click();
        QTRY_COMPARE(bench.status->status(), FullDiskAccessStatus::granted);
        // Only now does the older probe report denied, after the newer one has reported granted.
        // The stale answer must be ignored.
        slow->release();
        // An idle pool only means that the worker is done. The short wait after it lets a queued
        // result reach the main thread, so that the check would notice a wrong change.
        QTRY_COMPARE(bench.pool.activeThreadCount(), 0);
        QTest::qWait(20);
        QCOMPARE(bench.status->status(), FullDiskAccessStatus::granted);
        // The full delay still ends in one signal, so the late answer neither cancelled the
        // continuation nor started another.
        bench.scheduler.advance(1400ms);
        QCOMPARE(continued.size(), 1);
    }

    void theAlternativeWorksDuringARecheck()
    {
        AccessBench bench;
        // Keeps the check running while the button is clicked, to show that the user need not wait
        // for it.
        const auto hold = bench.probe.answerHeld(FullDiskAccessStatus::denied);
        bench.open(FullDiskAccessStatus::denied);
        QSignalSpy chosen(bench.page.get(), &SetupAccessPage::chooseFolderInstead);
        QTRY_COMPARE(bench.probe.probesStarted(), 1);
        bench.page->alternativeButton()->click();
        QCOMPARE(chosen.size(), 1);
        // The worker has to be let go before the bench is destroyed, because QThreadPool's
        // destructor waits for its running tasks.
        hold->release();
    }

    void openingSettingsShowsRelaunchAndChecking()
    {
        AccessBench bench;
        bench.probe.answer(FullDiskAccessStatus::undetermined);
        bench.open(FullDiskAccessStatus::undetermined);
        // isHidden() looks only at the button's own hidden state, so the result does not depend on
        // whether its window is on screen.
        QVERIFY(bench.page->relaunchButton()->isHidden());
        bench.page->openSettingsButton()->click();
        QVERIFY(!bench.page->relaunchButton()->isHidden());
        bench.page->relaunchButton()->click();
        // The bench's relauncher counts the request, which lets the test press the button without
        // restarting the test program.
        QCOMPARE(bench.relauncher.requests, 1);
        // Lets any probe still running end before the bench takes down the objects it works with.
        QTRY_COMPARE(bench.pool.activeThreadCount(), 0);
    }

    // Destination page.

    void selectionFollowsTheStoredPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("custom");
        QTest::newRow("empty") << QString() << false;
        // A path made only of white space counts as no path, the same as an empty one.
        QTest::newRow("blanks and new lines") << QStringLiteral("  \n\t ") << false;
        QTest::newRow("a folder") << QStringLiteral("/home/ada/Firmware") << true;
    }

    void selectionFollowsTheStoredPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, custom);
        SettingsFixture fixture;
        fixture.settings().setCustomDownloadDirectoryPath(path);
        // The warning is set for every row but may only show beside a custom folder, so the later
        // check compares its visibility with the custom flag.
        fixture.settings().setCustomDownloadDirectoryWarning(QStringLiteral("slow disk"));
        SetupDestinationPage page(fixture.settings(), FullDiskAccessStatus::granted,
                                  SetupDestinationPage::settingsActions(fixture.settings()), home);
        QCOMPARE(page.appleCard()->isSelected(), !custom);
        QCOMPARE(page.customCard()->isSelected(), custom);
        QCOMPARE(page.chooseButton()->text(),
                 custom ? QStringLiteral("onboarding.destination.custom.change")
                        : QStringLiteral("settings.general.folders.choose"));
        QCOMPARE(page.customPathsShown(), custom ? QStringList{"~/Firmware"} : QStringList());
        QCOMPARE(page.isWarningShown(), custom);
        // The Apple folders are listed whichever card is selected, and both are shortened against
        // the home passed in.
        QCOMPARE(page.applePathsShown(),
                 (QStringList{"~/Library/iTunes/iPhone Software Updates",
                              "~/Library/Group Containers/K36BKF7T3D.group.com.apple.configurator/Library/Caches/"
                              "Firmware"}));
    }

    void tappingAppleResetsAndClearsTheWarning()
    {
        SettingsFixture fixture;
        fixture.settings().setCustomDownloadDirectoryPath(QStringLiteral("/home/ada/Firmware"));
        fixture.settings().setCustomDownloadDirectoryWarning(QStringLiteral("slow disk"));
        SetupDestinationPage page(fixture.settings(), FullDiskAccessStatus::granted,
                                  SetupDestinationPage::settingsActions(fixture.settings()), home);
        // Forgets the writes made while preparing the test, so that what is recorded from here on
        // comes from the press.
        fixture.defaults().clearWrites();
        page.appleCard()->press();
        QCOMPARE(fixture.settings().customDownloadDirectoryPath(), QString());
        QCOMPARE(fixture.settings().customDownloadDirectoryWarning(), std::nullopt);
        // Exactly one write, of an empty string: resetting stores an empty path and does not pass
        // through other values first.
        QCOMPARE(fixture.defaults().writesOf(QStringLiteral("customDownloadDirectoryPath")),
                 QList<QVariant>{QString()});
        QVERIFY(page.appleCard()->isSelected());
        QVERIFY(!page.isWarningShown());
        // Again, on the card already selected: the path stays empty.
        page.appleCard()->press();
        QCOMPARE(fixture.settings().customDownloadDirectoryPath(), QString());
    }

    void tappingTheChosenCustomCardDoesNothingButItsButtonChooses()
    {
        SettingsFixture fixture;
        QTemporaryDir folder;
        fixture.settings().setCustomDownloadDirectoryPath(QStringLiteral("/home/ada/Firmware"));
        // An answer is ready so that a chooser opened by mistake would change the stored path and
        // be noticed.
        fixture.panels().answers = {QUrl::fromLocalFile(folder.path())};
        SetupDestinationPage page(fixture.settings(), FullDiskAccessStatus::granted,
                                  SetupDestinationPage::settingsActions(fixture.settings()), home);
        // The card is already selected, so pressing it must not open the chooser; changing the
        // folder is left to the button on it.
        page.customCard()->press();
        QCOMPARE(fixture.panels().requests.size(), qsizetype(0));
        QCOMPARE(fixture.settings().customDownloadDirectoryPath(), QStringLiteral("/home/ada/Firmware"));
        page.chooseButton()->click();
        QCOMPARE(fixture.panels().requests.size(), qsizetype(1));
        // The chosen folder is stored with its links resolved. On macOS the temporary folder
        // usually lies behind one, so comparing with the plain path would fail.
        QCOMPARE(fixture.settings().customDownloadDirectoryPath(), QDir(folder.path()).canonicalPath());
        QCOMPARE(page.customPathsShown(), QStringList{QDir(folder.path()).canonicalPath()});
    }

    void aChosenFolderSelectsTheCustomCard()
    {
        SettingsFixture fixture;
        QTemporaryDir folder;
        fixture.panels().answers = {QUrl::fromLocalFile(folder.path())};
        SetupDestinationPage page(fixture.settings(), FullDiskAccessStatus::granted,
                                  SetupDestinationPage::settingsActions(fixture.settings()), home);
        // With no folder stored there is nothing to select yet, so here the press on the card
        // itself opens the chooser.
        page.customCard()->press();
        QCOMPARE(fixture.panels().requests.size(), qsizetype(1));
        QVERIFY(page.customCard()->isSelected());
        QCOMPARE(page.chooseButton()->text(), QStringLiteral("onboarding.destination.custom.change"));
    }

    void aCancelledChooserChangesNothing()
    {
        SettingsFixture fixture;
        // Set beforehand to show that cancelling leaves even an unrelated old warning in place.
        fixture.settings().setCustomDownloadDirectoryWarning(QStringLiteral("left over"));
        // An empty optional stands for a chooser closed without a choice.
        fixture.panels().answers = {std::nullopt};
        SetupDestinationPage page(fixture.settings(), FullDiskAccessStatus::granted,
                                  SetupDestinationPage::settingsActions(fixture.settings()), home);
        fixture.defaults().clearWrites();
        page.customCard()->press();
        QCOMPARE(fixture.panels().requests.size(), qsizetype(1));
        // Checks for no writes at all, which is stricter than comparing the path: storing the same
        // empty path again would also fail.
        QVERIFY(fixture.defaults().writes().isEmpty());
        QCOMPARE(fixture.settings().customDownloadDirectoryWarning(),
                 std::optional<QString>(QStringLiteral("left over")));
        QVERIFY(page.appleCard()->isSelected());
    }

    void inertWhileACatalogueLoads()
    {
        SettingsFixture fixture;
        QTemporaryDir folder;
        fixture.panels().answers = {QUrl::fromLocalFile(folder.path())};
        // The gate is closed before the page is built, so the page has to respect a load that was
        // already running.
        fixture.loadGate().setLoading(true);
        SetupDestinationPage page(fixture.settings(), FullDiskAccessStatus::granted,
                                  SetupDestinationPage::settingsActions(fixture.settings()), home);
        fixture.defaults().clearWrites();
        page.customCard()->press();
        page.chooseButton()->click();
        // Both ways to the chooser are covered by one check: neither the card nor its button may
        // open it while loading.
        QCOMPARE(fixture.panels().requests.size(), qsizetype(0));
        QVERIFY(fixture.defaults().writes().isEmpty());
        QVERIFY(page.appleCard()->isSelected());
    }

    void accessNoteOnlyWithoutAccess_data()
    {
        QTest::addColumn<FullDiskAccessStatus>("status");
        QTest::addColumn<bool>("shown");
        QTest::newRow("granted") << FullDiskAccessStatus::granted << false;
        QTest::newRow("denied") << FullDiskAccessStatus::denied << true;
        // An unknown status is treated like a denied one: the note is hidden only when access is
        // known to be granted.
        QTest::newRow("undetermined") << FullDiskAccessStatus::undetermined << true;
    }

    void accessNoteOnlyWithoutAccess()
    {
        QFETCH(FullDiskAccessStatus, status);
        QFETCH(bool, shown);
        SettingsFixture fixture;
        // A custom folder is selected in every row, so the note cannot depend on the Apple card
        // being the chosen one.
        fixture.settings().setCustomDownloadDirectoryPath(QStringLiteral("/home/ada/Firmware")); // whichever card
        SetupDestinationPage page(fixture.settings(), status, SetupDestinationPage::settingsActions(fixture.settings()),
                                  home);
        QCOMPARE(page.isAccessNoteShown(), shown);
    }
};

VELTRANE_TEST_MAIN(tst_SetupPages)
#include "tst_setuppages.moc"

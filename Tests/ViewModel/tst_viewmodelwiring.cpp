// How the application model is wired at construction: its subscriptions to its own values,
// the settings and the application's lifecycle, each timing on a manual scheduler.

#include "ViewModelHarness.h"

#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/CatalogPresenter.h"

namespace {

// Checks what the model does by itself once built: how it reacts to its own values, to the
// settings and to the lifecycle signals. RecordingFamilies notes each outgoing call as text, such
// as "watch" or "pump 4", and the tests compare that list or count its entries. Many of them clear
// the list after construction, because building a model already makes calls. Debounced work
// appears only when a test advances the manual scheduler, while the rest must show up at once.
PersistedStateLoadResult loadedState(const PersistedAppState& state)
{
    return PersistedStateLoadResult::loaded(LoadedPersistedState{state, PersistedStateSource::primary, false});
}

// The tests need only that a progress is present, since its presence is what marks a load as
// running.
CatalogLoadProgress runningLoad()
{
    CatalogLoadProgress progress;
    progress.phase = CatalogLoadProgress::Phase::devices;
    return progress;
}

} // namespace

// The harness holds the model, the settings, the lifecycle object and the recorder, so a test can
// trigger a source directly and see what reaches the other end.
class ViewModelWiringTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Construction order: the folder watchers and a rescan from the folder subscription,
    // the list from the family subscription, then the watchers of the last step; no pump.
    void constructionActsOnceForTheSubscriptionsThatTakeTheCurrentValue()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        // The complete list is compared, so it also rules out further calls. Badge, widget and
        // companion updates are missing because the scheduler has not moved yet.
        QCOMPARE(harness.families->calls,
                 (QStringList{QStringLiteral("watch"), QStringLiteral("rescan 350"), QStringLiteral("watch")}));
        // The family subscription accounts for this one; a restored sort would add a second.
        QCOMPARE(model.catalog().refilterCount(), 1);
    }

    // The signature has to be right straight after loading, before any task changes; otherwise the
    // first harmless progress update would look like a change of state.
    void signatureCoversTheRestoredTasks()
    {
        PersistedAppState state;
        state.downloadTasks.insert(QStringLiteral("A"), testTask(QStringLiteral("A"), DownloadState::queued()));
        state.downloadTasks.insert(QStringLiteral("B"), testTask(QStringLiteral("B"), DownloadState::paused()));
        state.downloadTasks.insert(
            QStringLiteral("C"),
            testTask(QStringLiteral("C"), DownloadState::completed(QUrl(QStringLiteral("file:///x")))));
        state.pendingDownloadQueue = {QStringLiteral("A")};
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>(nullptr, loadedState(state)));

        // Each task maps to a number for its kind of state: queued gives 1, paused 3 and completed
        // 5.
        QCOMPARE(model.transferStateSignature(),
                 (QMap<QString, int>{{QStringLiteral("A"), 1}, {QStringLiteral("B"), 3}, {QStringLiteral("C"), 5}}));
    }

    // Progress arrives often, so it must not rebuild the list. A refresh is due only if a task
    // changes its kind of state or disappears.
    void onlyAChangeOfStateKindRefreshesTheListAndThePlans_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("progress only") << "progress" << 0;
        QTest::newRow("pause") << "pause" << 1;
        QTest::newRow("task removed") << "remove" << 1;
        QTest::newRow("failure text only") << "error" << 0;
    }
    void onlyAChangeOfStateKindRefreshesTheListAndThePlans()
    {
        QFETCH(QString, change);
        QFETCH(int, refreshes);
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        const QString id = QStringLiteral("iPhone15,2");
        // The failure row has to start out failed, with text "a", so that going to "b" changes the
        // text alone. The other rows start as a download at 0.1.
        model.setDownloadTasks({{id,
                                 testTask(id,
                                          change == QLatin1String("error") ? DownloadState::failed(QStringLiteral("a"))
                                                                           : DownloadState::downloading(0.1))}});
        const QMap<QString, int> signature = model.transferStateSignature();
        harness.scheduler->advance(CatalogPresenter::coalescedRefreshInterval); // the refresh of the setup
        const int refilters = model.catalog().refilterCount();
        // Drops the calls made by construction and setup, so the "plans" counted below belong to
        // the row's change.
        harness.families->calls.clear();

        model.modifyDownloadTasks([&](DownloadTaskMap& tasks) {
            if (change == QLatin1String("progress"))
                tasks[id].state = DownloadState::downloading(0.6);
            else if (change == QLatin1String("pause"))
                tasks[id].state = DownloadState::paused();
            else if (change == QLatin1String("remove"))
                tasks.remove(id);
            else
                tasks[id].state = DownloadState::failed(QStringLiteral("b"));
        });

        // The refresh is coalesced, so it shows only after a full interval has passed.
        harness.scheduler->advance(CatalogPresenter::coalescedRefreshInterval);
        QCOMPARE(model.catalog().refilterCount() - refilters, refreshes);
        QCOMPARE(harness.families->count(QStringLiteral("plans")), refreshes);
        // The signature must stay equal exactly in the rows without a refresh: going from 0.1 to
        // 0.6 keeps it, while pausing or removing the task alters it.
        QCOMPARE(model.transferStateSignature() == signature, refreshes == 0);
    }

    // Writing the current limit again must start nothing. A different limit pumps at once, with
    // the new number passed along.
    void theConcurrencyLimitPumpsOnlyOnARealChange()
    {
        ViewModelHarness harness;
        harness.make(std::make_shared<ScriptedStateStore>());
        const qint64 current = harness.settings->maxConcurrentDownloads();
        // Construction must not pump either, which gives the checks below a start from zero.
        QCOMPARE(harness.families->countPrefix(QStringLiteral("pump")), 0);

        harness.settings->setMaxConcurrentDownloads(current);
        QCOMPARE(harness.families->countPrefix(QStringLiteral("pump")), 0);
        harness.settings->setMaxConcurrentDownloads(current + 1);
        QCOMPARE(harness.families->calls.last(), QStringLiteral("pump %1").arg(current + 1));
    }

    // Coming to the front while a catalogue load runs is ignored, not postponed.
    void activationRescansTheLibraryUnlessACatalogueLoadRuns()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        harness.families->calls.clear();

        model.setCatalogLoadProgress(runningLoad());
        Q_EMIT harness.lifecycle.didBecomeActive();
        QVERIFY(harness.families->calls.isEmpty());

        model.setCatalogLoadProgress(std::nullopt);
        Q_EMIT harness.lifecycle.didBecomeActive();
        // Exactly one rescan, from the second activation. The one skipped during the load is not
        // made up for when the load ends.
        QCOMPARE(harness.families->calls, QStringList{QStringLiteral("rescan 350")});
    }

    void aNewDownloadFolderRestartsTheWatchersAndRescansOnlyOutsideALoad()
    {
        // Two real folders make each assignment a change of path. Declared before the harness,
        // they are removed only after the model is gone.
        QTemporaryDir first;
        QTemporaryDir second;
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        harness.families->calls.clear();

        model.setCatalogLoadProgress(runningLoad());
        harness.settings->setCustomDownloadDirectoryPath(first.path());
        // The watchers have to follow the folder even during a load; only the rescan is held back.
        QCOMPARE(harness.families->calls, QStringList{QStringLiteral("watch")});

        model.setCatalogLoadProgress(std::nullopt);
        harness.settings->setCustomDownloadDirectoryPath(second.path());
        // The list was not cleared in between, so its first "watch" belongs to the first folder.
        // Ending the load added no rescan; the only one comes with the second folder.
        QCOMPARE(harness.families->calls,
                 (QStringList{QStringLiteral("watch"), QStringLiteral("watch"), QStringLiteral("rescan 350")}));
    }

    void theSavedSortComesBackAsStored()
    {
        // Choosing this option by hand starts it descending, so the stored ascending direction
        // shows that restoring does not reset it.
        ViewModelHarness harness({{QStringLiteral("catalogSortOption"), QStringLiteral("firmwareReleaseDate")},
                                  {QStringLiteral("catalogSortAscending"), true}});
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        QCOMPARE(model.sortOption(), SidebarSortOption::firmwareReleaseDate);
        QCOMPARE(model.sortAscending(), true);
        // Recomputed once for the restored sort, once by the family subscription.
        QCOMPARE(model.catalog().refilterCount(), 2);
    }

    // The badge and the widget follow 300 ms after the last change, the companion index a
    // second after it; both also once after construction.
    void presentationOutputsFollowTheirDebounces()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        RecordingFamilies& families = *harness.families;

        // One millisecond short of the debounce, to catch an update that comes too early.
        harness.advance(299ms);
        QCOMPARE(families.count(QStringLiteral("badge")), 0);
        harness.advance(1ms);
        QCOMPARE(families.count(QStringLiteral("badge")), 1);
        QCOMPARE(families.count(QStringLiteral("widget")), 1);
        // Brings the total to 1000 ms since construction, when the companion index is due.
        harness.advance(700ms);
        QCOMPARE(families.count(QStringLiteral("companion")), 1);

        // A steady stream of changes every 200 ms holds the badge back until it stops.
        for (int i = 0; i < 5; ++i) {
            // Each of the five changes comes 200 ms after the one before, inside the 300 ms, and
            // so starts the wait afresh.
            model.setDownloadTasks(
                {{QStringLiteral("A"), testTask(QStringLiteral("A"), DownloadState::downloading(i / 10.0))}});
            harness.advance(200ms);
        }
        QCOMPARE(families.count(QStringLiteral("badge")), 1);
        // The loop ended 200 ms after its last change, so these 100 ms complete the 300 and
        // release a single update for all five.
        harness.advance(100ms);
        QCOMPARE(families.count(QStringLiteral("badge")), 2);

        harness.settings->setDockBadgeMode(DockBadgeMode::off);
        // Follows the badge setting without any time between, so both changes share one debounce
        // and the badge count rises by one, not two.
        model.setDownloadedFirmware({});
        harness.advance(300ms);
        QCOMPARE(families.count(QStringLiteral("badge")), 3);
        QCOMPARE(families.count(QStringLiteral("companion")), 1);
        // Now 1000 ms after the last change. The companion count has risen by only one for
        // everything that changed since the first update.
        harness.advance(700ms);
        QCOMPARE(families.count(QStringLiteral("companion")), 2);
    }

    // The save has to finish inside the signal, as no scheduler step can be counted on once the
    // application quits.
    void quitFlushesThroughTheLifecycle()
    {
        ViewModelHarness harness;
        // Kept in its own pointer so the test can ask the store what it was given.
        auto store = std::make_shared<ScriptedStateStore>();
        IPSWViewModel& model = harness.make(store);
        // Changing the selection marks the state dirty, which gives the flush something to write.
        model.setSelectedDeviceIDs({QStringLiteral("iPad8,1")});
        QVERIFY(model.isPersistedStateDirty());

        Q_EMIT harness.lifecycle.willTerminate();
        QCOMPARE(store->saves(), 1);
        QCOMPARE(store->lastSaved().selectedDeviceIDs, QSet<QString>{QStringLiteral("iPad8,1")});
        QVERIFY(!model.isPersistedStateDirty());
    }

    // Once the model is gone no subscription reaches it: settings changes, lifecycle
    // notifications and timers that were pending do nothing.
    void nothingReachesADestroyedModel()
    {
        ViewModelHarness harness;
        auto store = std::make_shared<ScriptedStateStore>();
        IPSWViewModel& model = harness.make(store);
        // Leaves unsaved state and, with the next line, a pending timer behind, so a surviving
        // subscription or timer would have work to do.
        model.setSelectedDeviceIDs({QStringLiteral("iPad8,1")});
        model.scheduleCompletedDownloadRevalidation(1s);
        // Destroys the model; the reference above must not be used from here on.
        harness.model.reset();
        // Cleared after the reset, so only calls made once the model is gone can fail the test.
        harness.families->calls.clear();

        // Has to be a real change, since an equal limit pumps nothing even with a living model.
        harness.settings->setMaxConcurrentDownloads(harness.settings->maxConcurrentDownloads() + 1);
        Q_EMIT harness.lifecycle.didBecomeActive();
        Q_EMIT harness.lifecycle.willTerminate();
        // Runs well past the 1 s revalidation and the debounces of 300 ms and 1 s.
        harness.advance(5s);
        QVERIFY(harness.families->calls.isEmpty());
        QCOMPARE(store->attempts(), 0); // nothing is saved by the teardown
    }
};

VELTRANE_GUILESS_TEST_MAIN(ViewModelWiringTest)
#include "tst_viewmodelwiring.moc"

// The transfer list's orders, counts and bulk actions over a real application model with
// engines the test drives by hand: what each action touches, and how often it saves.

#include "Support/Fixtures/ScriptedDownloadEngine.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Transfers/DownloadQueue.h"
#include "Transfers/TransferList.h"
#include "ViewModelHarness.h"

#include <QTest>

namespace {

// Only the identifier and the path of the URL depend on the argument, so two devices get different
// downloads of the same version and build.
IPSWFirmware build(const QString& identifier)
{
    IPSWFirmware firmware;
    firmware.identifier = identifier;
    firmware.version = QStringLiteral("17.2");
    firmware.buildid = QStringLiteral("T1");
    firmware.url = QStringLiteral("https://updates.cdn-apple.com/%1/T1.ipsw").arg(identifier);
    return firmware;
}

// Looks a key up the way a log message is compared here. With the key echo that init() turns on,
// the result follows the key and not the wording of a translation, so rewording a text does not
// break a test.
QString key(const char* text)
{
    return L10n::tr(QString::fromLatin1(text));
}

// Keeps the order of the devices, so comparing the result checks the sorting as well as the
// members.
QStringList names(const QList<IPSWDevice>& devices)
{
    QStringList list;
    for (const IPSWDevice& device : devices)
        list.append(device.name);
    return list;
}

} // namespace

// Each test calls make() for a fresh model, then either admits downloads through the queue, which
// brings engines to life, or writes finished task states straight into the model. Saves are
// checked as a difference from a count taken just before the action, so those caused by the setup
// do not matter.
class TestTransferList : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ViewModelHarness> harness;
    std::shared_ptr<ScriptedStateStore> store;
    // Filled by the factory in order of creation, so engines[0] is the first one the queue asked
    // for. The list shares ownership, which lets a test script an engine the model is using.
    QList<std::shared_ptr<ScriptedDownloadEngine>> engines;

    // Must run before any of the accessors below, which dereference the harness and its model. The
    // limit is set before the model is built and decides how many admitted downloads get an engine
    // at once.
    void make(int maxDownloads)
    {
        harness = std::make_unique<ViewModelHarness>();
        harness->settings->setMaxConcurrentDownloads(maxDownloads);
        store = std::make_shared<ScriptedStateStore>();
        engines.clear();
        harness->make(store, nullptr, [this](IPSWViewModel::Dependencies& dependencies) {
            // No ready downloads object is handed over, and the factory supplies the engines in
            // its place.
            dependencies.downloads = nullptr;
            dependencies.downloaderFactory = [this] {
                auto engine = std::make_shared<ScriptedDownloadEngine>();
                engines.append(engine);
                return engine;
            };
            // Always grants access, so admitting a download does not depend on the rights of the
            // machine running the test.
            dependencies.downloadAccessProvider = [] { return true; };
        });
    }
    IPSWViewModel& model() { return *harness->model; }
    DownloadQueue& queue() { return *harness->model->downloadQueue(); }
    TransferList& list() { return queue().transfers(); }
    // value() gives a default-constructed task for an id that is not in the map, so a missing task
    // shows up as a wrong state and not as a crash.
    DeviceDownloadTask task(const QString& id) { return model().downloadTasks().value(id); }
    void admit(const QString& id) { queue().enqueueDownload(testDevice(id), build(id)); }
    // Counts exact matches of the whole message, so an entry with anything added to the text is
    // not found.
    int entries(const QString& message) const
    {
        int n = 0;
        for (const ActivityLogEntry& entry : harness->model->activityLog())
            n += entry.message == message ? 1 : 0;
        return n;
    }
    // Replaces the whole map and goes round the queue, so no download is admitted by this call.
    // Use admit() where a test needs a running engine.
    void setTasks(const QList<std::pair<QString, DownloadState>>& states)
    {
        DownloadTaskMap tasks;
        for (const auto& [id, state] : states)
            tasks.insert(id, testTask(id, state));
        model().setDownloadTasks(tasks);
    }
    static DownloadState completed()
    {
        return DownloadState::completed(QUrl::fromLocalFile(QStringLiteral("/a.ipsw")));
    }

private Q_SLOTS:
    void init() { L10n::setKeyEchoMode(true); }
    // The model goes first, while the list still holds the engines, so it is torn down with its
    // engines alive. The key echo is global state and is put back for whatever runs next.
    void cleanup()
    {
        harness.reset();
        engines.clear();
        L10n::setKeyEchoMode(false);
    }

    // Localised order puts 9 before 10; plain character order puts 10 first.
    void listOrders()
    {
        make(1);
        model().setDownloadTasks({
            {QStringLiteral("a"), testTask(QStringLiteral("a"), DownloadState::paused(), QStringLiteral("iPad 10"))},
            {QStringLiteral("b"), testTask(QStringLiteral("b"), DownloadState::queued(), QStringLiteral("ipad 9"))},
            {QStringLiteral("c"), testTask(QStringLiteral("c"), DownloadState::verifying(), QStringLiteral("iPad 1"))},
            {QStringLiteral("d"),
             testTask(QStringLiteral("d"), DownloadState::failed(QStringLiteral("x")), QStringLiteral("iPad 2"))},
        });
        // The expected order is d, b, a by id, so it can only come from the names: numbers compare
        // by value and case is ignored. The verifying "iPad 1" is missing here and in the
        // cancellable list.
        QCOMPARE(names(list().devicesWithRemovableTransfers()),
                 (QStringList{QStringLiteral("iPad 2"), QStringLiteral("ipad 9"), QStringLiteral("iPad 10")}));
        // The same two names come out the other way round. "iPad 10" already leads at the second
        // letter, where a capital P sorts before a small one, and with case ignored the digit 1
        // would still come before 9.
        QCOMPARE(names(list().devicesWithCancellableTransfers()),
                 (QStringList{QStringLiteral("iPad 10"), QStringLiteral("ipad 9")}));
        QCOMPARE(list().failedDownloadCount(), 1);
        QCOMPARE(list().completedDownloadCount(), 0);
    }

    void selection()
    {
        make(1);
        model().setSelectedManagedDownloadIDs({QStringLiteral("a")});
        // The first id is already selected and stays so: selecting adds and does not toggle. No
        // tasks exist in this test, so the selection does not depend on them.
        list().selectTransfers({testDevice(QStringLiteral("a")), testDevice(QStringLiteral("b"))});
        QCOMPARE(model().selectedManagedDownloadIDs(), (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
        // Toggling works both ways: "a" was selected and drops out, "c" was not and comes in.
        list().toggleTransferSelection(QStringLiteral("a"));
        list().toggleTransferSelection(QStringLiteral("c"));
        QCOMPARE(model().selectedManagedDownloadIDs(), (QSet<QString>{QStringLiteral("b"), QStringLiteral("c")}));
    }

    // Queued, transferring, completed: one save for the loop, one for the engine's answer.
    void pausingASelectionSavesOncePlusTheEnginesAnswer()
    {
        make(1);
        const QString running = QStringLiteral("iPhone1,1");
        const QString waiting = QStringLiteral("iPhone2,1");
        const QString done = QStringLiteral("iPhone3,1");
        admit(running);
        admit(waiting);
        // The limit of one lets only the first download start, which leaves the second queued
        // without an engine.
        QTRY_COMPARE(engines.size(), 1);
        // Has to be set before the pause is asked for, because the engine answers with whatever is
        // stored here.
        engines[0]->pauseAnswer = FirmwareDownloadPauseResult::paused(QByteArray("resume"));
        // Inserts into the live map. setTasks() would replace it and lose the two admitted
        // downloads.
        model().modifyDownloadTasks([&](DownloadTaskMap& tasks) { tasks.insert(done, testTask(done, completed())); });
        model().setSelectedManagedDownloadIDs({running, waiting, done});
        const int saves = store->saves();

        list().pauseTransfers({testDevice(running), testDevice(waiting), testDevice(done)});
        QCOMPARE(store->saves(), saves + 1);
        QCOMPARE(task(waiting).state, DownloadState::paused());
        // The transferring download is only marked as pausing at this point. Its task becomes
        // paused when the engine's answer arrives, so the check below has to wait while the queued
        // one above could be checked at once.
        QCOMPARE(queue().downloadRuntime().value(running).phase, DownloadRuntimePhase::pausing);
        QCOMPARE(task(done).state.kind(), DownloadState::Kind::completed);
        QTRY_COMPARE(task(running).state, DownloadState::paused());
        QCOMPARE(store->saves(), saves + 2);
        // Pausing keeps the selection, unlike cancelling and removing, which take the given ids
        // out.
        QCOMPARE(model().selectedManagedDownloadIDs().size(), 3);
        engines[0]->endCancelled();
    }

    void pauseAllAndResumeAll()
    {
        make(2);
        // Pause-all on an empty list only empties the selection.
        model().setSelectedManagedDownloadIDs({QStringLiteral("x")});
        list().pauseAllTransfers();
        QVERIFY(model().selectedManagedDownloadIDs().isEmpty());

        setTasks({{QStringLiteral("p1"), DownloadState::paused()},
                  {QStringLiteral("p2"), DownloadState::paused()},
                  {QStringLiteral("f1"), DownloadState::failed(QStringLiteral("x"))}});
        // Resuming only puts paused tasks back in the queue. The states are read before the event
        // loop runs again, so they are still queued, and the engines are waited for afterwards.
        list().resumeAllTransfers();
        QCOMPARE(task(QStringLiteral("p1")).state, DownloadState::queued());
        QCOMPARE(task(QStringLiteral("p2")).state, DownloadState::queued());
        // Checked on its own, because the limit of two would hide a wrongly resumed third task
        // from the engine count.
        QCOMPARE(task(QStringLiteral("f1")).state.kind(), DownloadState::Kind::failed);
        QTRY_COMPARE(engines.size(), 2);
    }

    // The retry of the menus takes the catalogue's selection; the page's takes every failure.
    void retryingFailedDownloads_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("selected devices") << false;
        QTest::newRow("every failed task") << true;
    }
    void retryingFailedDownloads()
    {
        QFETCH(bool, all);
        make(3);
        const QString selected = QStringLiteral("iPad1,1");
        const QString other = QStringLiteral("iPad2,1");
        // Both devices are in the catalogue and both tasks have failed, so the selection is the
        // only thing that tells them apart.
        model().setDevices({testDevice(selected), testDevice(other)});
        model().setSelectedDeviceIDs({selected});
        setTasks({{selected, DownloadState::failed(QStringLiteral("x"))},
                  {other, DownloadState::failed(QStringLiteral("y"))}});
        QVERIFY(list().canRetryFailedDownloads());

        if (all)
            list().retryAllFailedTransfers();
        else
            list().retryFailedDownloads();
        QCOMPARE(task(selected).state, DownloadState::queued());
        // The row's flag is itself the expected value: with false the unselected device stays
        // failed, with true it is queued like the other.
        QCOMPARE(task(other).state.is(DownloadState::Kind::queued), all);
        QCOMPARE(task(selected).attemptCount, 1);
    }

    // A verifying download is never cancelled, but its id still leaves the selection.
    void cancellingASelection()
    {
        make(2);
        const QString running = QStringLiteral("Mac1,1");
        const QString verifying = QStringLiteral("Mac2,1");
        admit(running);
        admit(verifying);
        QTRY_COMPARE(engines.size(), 2);
        // The second engine belongs to the second admitted download, so only that one moves on to
        // verifying. The limit of two is needed for both to have an engine.
        engines[1]->sendVerifying();
        model().setSelectedManagedDownloadIDs({running, verifying, QStringLiteral("other")});
        const int saves = store->saves();

        list().cancelTransfers({testDevice(running), testDevice(verifying)});
        QCOMPARE(task(running).state, DownloadState::idle());
        QCOMPARE(task(verifying).state, DownloadState::verifying());
        // Only the ids passed in leave the selection, and "other" stays because it was not among
        // them.
        QCOMPARE(model().selectedManagedDownloadIDs(), QSet<QString>{QStringLiteral("other")});
        // One entry for two given devices: the verifying one is skipped without a word in the log.
        QCOMPARE(entries(key("activity.download_cancelled")), 1);
        QCOMPARE(store->saves(), saves + 1);
    }

    // One save after the loop; every given id leaves both selections.
    void removingASelection()
    {
        make(1);
        const QString failed = QStringLiteral("iPod1,1");
        const QString done = QStringLiteral("iPod2,1");
        const QString verifying = QStringLiteral("iPod3,1");
        setTasks({{failed, DownloadState::failed(QStringLiteral("x"))},
                  {done, completed()},
                  {verifying, DownloadState::verifying()}});
        model().setSelectedDeviceIDs({failed, done});
        model().setSelectedManagedDownloadIDs({failed, done, verifying});
        const int saves = store->saves();

        list().removeTransfers({testDevice(failed), testDevice(done), testDevice(verifying)});
        QCOMPARE(store->saves(), saves + 1);
        // The verifying task survives the removal although its id leaves the selection, so a
        // missing selection does not mean that the task is gone.
        QCOMPARE(model().downloadTasks().keys(), QList<QString>{verifying});
        QVERIFY(model().selectedDeviceIDs().isEmpty());
        QVERIFY(model().selectedManagedDownloadIDs().isEmpty());
        // Removing logs once for each task that really went, here two of three.
        QCOMPARE(entries(key("activity.download_removed")), 2);
    }

    void clearing_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::newRow("failed") << true;
        QTest::newRow("completed") << false;
    }
    void clearing()
    {
        QFETCH(bool, failed);
        make(1);
        // The flag swaps the two roles, so each row also proves that clearing one kind leaves the
        // other alone.
        const DownloadState cleared = failed ? DownloadState::failed(QStringLiteral("x")) : completed();
        const DownloadState kept = failed ? completed() : DownloadState::failed(QStringLiteral("x"));
        setTasks({{QStringLiteral("a"), cleared}, {QStringLiteral("b"), cleared}, {QStringLiteral("c"), kept}});
        // One selected id is cleared and one is kept, which shows that clearing drops just the ids
        // of the tasks it took away.
        model().setSelectedManagedDownloadIDs({QStringLiteral("a"), QStringLiteral("c")});
        const int logged = int(model().activityLog().size());

        failed ? list().clearFailedTransfers() : list().clearCompletedTransfers();
        QCOMPARE(model().downloadTasks().keys(), QList<QString>{QStringLiteral("c")});
        QCOMPARE(model().selectedManagedDownloadIDs(), QSet<QString>{QStringLiteral("c")});
        // Clearing writes a single entry for the whole action, where removing writes one for each
        // task.
        QCOMPARE(int(model().activityLog().size()), logged + 1);
        const ActivityLogEntry entry = model().activityLog().first();
        QCOMPARE(entry.kind, ActivityLogKind::info);
        QCOMPARE(entry.deviceIdentifier, std::nullopt);
        // With key echo on, the text is the key followed by its argument, so the 2 is the number
        // of cleared tasks, "a" and "b".
        QCOMPARE(entry.message,
                 failed ? QStringLiteral("activity.cleared_failed.message 2")
                        : QStringLiteral("activity.cleared_completed.message 2"));

        // Nothing left to clear: no change and no entry.
        failed ? list().clearFailedTransfers() : list().clearCompletedTransfers();
        QCOMPARE(int(model().activityLog().size()), logged + 1);
    }
};

// The moc include after this line is needed because the class with Q_OBJECT is defined in a source
// file and not in a header.
VELTRANE_GUILESS_TEST_MAIN(TestTransferList)
#include "tst_transferlist.moc"

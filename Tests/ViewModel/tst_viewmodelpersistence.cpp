// Restoring the saved state at construction and saving it back: the throttled background
// write, synchronous saves, batches, the quit flush, the replay of restored downloads and
// the files of a state that could not be read.

#include "ViewModelHarness.h"

#include "Model/FilePersistedStateStore.h"
#include "Model/PersistedStateCodec.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModel/FileStateQuarantine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <thread>

namespace {

// The state file's bytes with the given schema number; none: the legacy form without one.
QByteArray stateBytes(const PersistedAppState& state, std::optional<qint64> schema)
{
    QJsonObject object = QJsonDocument::fromJson(PersistedStateCodec::encode(state)).object();
    if (schema)
        object.insert(QStringLiteral("schemaVersion"), *schema);
    else
        object.remove(QStringLiteral("schemaVersion"));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

PersistedAppState decodeFile(const QString& path)
{
    return PersistedStateCodec::decode(readFile(path)).snapshot;
}

PersistedStateLoadResult loadedState(const PersistedAppState& state)
{
    return PersistedStateLoadResult::loaded(LoadedPersistedState{state, PersistedStateSource::primary, false});
}

// "A:queued,B:paused" -> tasks in those states.
DownloadTaskMap tasksFrom(const QString& notation)
{
    DownloadTaskMap tasks;
    for (const QString& item : notation.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        const QString& kind = parts.at(1);
        DownloadState state = kind == QLatin1String("queued") ? DownloadState::queued()
            : kind == QLatin1String("paused")                 ? DownloadState::paused()
            : kind == QLatin1String("downloading")            ? DownloadState::downloading(0.5)
                                                              : DownloadState::failed(QStringLiteral("x"));
        tasks.insert(parts.at(0), testTask(parts.at(0), std::move(state)));
    }
    return tasks;
}

QStringList idsFrom(const QString& notation)
{
    return notation.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

class ViewModelPersistenceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<RecordingProblemReporting> m_problems;

    QString primaryPath() const { return m_dir->filePath(QStringLiteral("state.json")); }
    QString backupPath() const { return primaryPath() + QStringLiteral(".bak"); }
    std::shared_ptr<FilePersistedStateStore> fileStore() const
    {
        return std::make_shared<FilePersistedStateStore>(m_problems, primaryPath());
    }
    std::shared_ptr<FileStateQuarantine> quarantine() const
    {
        return std::make_shared<FileStateQuarantine>(QStringList{primaryPath(), backupPath()});
    }

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_problems = std::make_shared<RecordingProblemReporting>();
    }

    void aNewerSchemaTurnsEveryWriteOff()
    {
        PersistedAppState newer;
        newer.selectedDeviceIDs = {QStringLiteral("iPad8,1")};
        const QByteArray bytes = stateBytes(newer, 2);
        writeFile(primaryPath(), bytes);

        QTest::ignoreMessage(QtWarningMsg,
                             "Persisted state schema version 2 is newer than this app supports; writes are disabled.");
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(fileStore(), quarantine());
        QVERIFY(model.isPersistenceWriteDisabled());
        QVERIFY(model.selectedDeviceIDs().isEmpty());

        model.setSelectedDeviceIDs({QStringLiteral("iPhone15,2")});
        model.appendActivity(ActivityLogKind::info, std::nullopt, QStringLiteral("t"), QString());
        model.setPendingDownloadQueue({QStringLiteral("iPhone15,2")});
        QVERIFY(!model.isPersistedStateDirty());
        harness.advance(5s);
        model.flushPersistedState();
        model.persistStateAtOnce();
        model.runPersistenceBatch([&] { model.persistStateAtOnce(); });
        Q_EMIT harness.lifecycle.willTerminate();
        harness.settle();

        QCOMPARE(readFile(primaryPath()), bytes);
        QVERIFY(!QFile::exists(backupPath()));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("state.json")});
    }

    // The store repairs the primary from the backup; the model applies the state and, as
    // nothing needed repair, does not save it itself.
    void aStateFromTheBackupIsAppliedWithoutASave()
    {
        PersistedAppState state;
        state.selectedDeviceIDs = {QStringLiteral("iPad8,1")};
        state.activityLog = {testEntry(ActivityLogKind::success, QStringLiteral("done"))};
        writeFile(backupPath(), stateBytes(state, 1));

        QTest::ignoreMessage(QtInfoMsg, "Restored Veltrane state from backup.");
        ViewModelHarness harness;
        auto store = std::make_shared<ScriptedStateStore>(fileStore());
        IPSWViewModel& model = harness.make(store, quarantine());
        QCOMPARE(model.selectedDeviceIDs(), state.selectedDeviceIDs);
        QCOMPARE(model.activityLog(), state.activityLog);
        QCOMPARE(model.activityCounts(), (ActivityCountMap{{ActivityLogKind::success, 1}}));
        QCOMPARE(store->attempts(), 0);
        QVERIFY(!model.isPersistedStateDirty());
    }

    void aLegacyFileIsRewrittenAsSchemaOneDuringConstruction()
    {
        PersistedAppState state;
        state.selectedDeviceIDs = {QStringLiteral("iPhone15,2")};
        writeFile(primaryPath(), stateBytes(state, std::nullopt));

        ViewModelHarness harness;
        auto store = std::make_shared<ScriptedStateStore>(fileStore());
        IPSWViewModel& model = harness.make(store, quarantine());
        QCOMPARE(store->saves(), 1);
        QVERIFY(!model.isPersistedStateDirty());
        const QJsonObject written = QJsonDocument::fromJson(readFile(primaryPath())).object();
        QCOMPARE(written.value(QStringLiteral("schemaVersion")).toInteger(), 1);
        QCOMPARE(decodeFile(primaryPath()).selectedDeviceIDs, state.selectedDeviceIDs);
    }

    void aLongLogIsCutToTheNewest120AndWrittenAtOnce()
    {
        PersistedAppState state;
        for (int i = 0; i < 150; ++i)
            state.activityLog.append(testEntry(ActivityLogKind::info, QString::number(i)));
        writeFile(primaryPath(), stateBytes(state, 1));

        ViewModelHarness harness;
        auto store = std::make_shared<ScriptedStateStore>(fileStore());
        IPSWViewModel& model = harness.make(store, quarantine());
        QCOMPARE(model.activityLog(), state.activityLog.first(120));
        QCOMPARE(model.activityCount(ActivityLogKind::info), 120);
        QCOMPARE(store->saves(), 1);
        QCOMPARE(decodeFile(primaryPath()).activityLog.size(), 120);
    }

    void onlyARealChangeOfTheQueueOrTheResumeDataMarksTheState()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        const QStringList queue{QStringLiteral("A"), QStringLiteral("B")};
        model.setPendingDownloadQueue(queue);
        model.setResumeDataStore({{QStringLiteral("A"), QByteArray("resume")}});
        QVERIFY(model.isPersistedStateDirty());
        model.flushPersistedState();
        QVERIFY(!model.isPersistedStateDirty());

        model.setPendingDownloadQueue(queue);
        model.setResumeDataStore({{QStringLiteral("A"), QByteArray("resume")}});
        QVERIFY(!model.isPersistedStateDirty());
        model.setPendingDownloadQueue({QStringLiteral("B"), QStringLiteral("A")});
        QVERIFY(model.isPersistedStateDirty());
    }

    // Saves ride a two-second window: a hundred changes over five seconds make three writes,
    // the last one holding the final state.
    void aHundredChangesInFiveSecondsMakeAtMostThreeWrites()
    {
        ViewModelHarness harness;
        auto store = std::make_shared<ScriptedStateStore>(fileStore());
        IPSWViewModel& model = harness.make(store, quarantine());
        for (int i = 0; i < 100; ++i) {
            model.setSelectedDeviceIDs({QStringLiteral("device-%1").arg(i)});
            harness.advance(50ms);
        }
        harness.advance(2s);
        QVERIFY(store->saves() <= 3);
        QVERIFY(store->saves() >= 1);
        QCOMPARE(decodeFile(primaryPath()).selectedDeviceIDs, QSet<QString>{QStringLiteral("device-99")});
        QVERIFY(!model.isPersistedStateDirty());

        // Quiet: no further write.
        const int saves = store->saves();
        harness.advance(10s);
        QCOMPARE(store->saves(), saves);
    }

    void aFailingWriteIsRetriedEachWindowWithoutAnotherChange()
    {
        ViewModelHarness harness;
        auto store = std::make_shared<ScriptedStateStore>();
        IPSWViewModel& model = harness.make(store);
        store->setFailing(true);
        model.setSelectedDeviceIDs({QStringLiteral("iPad8,1")});

        for (int attempt = 1; attempt <= 3; ++attempt) {
            QTest::ignoreMessage(QtWarningMsg, "Failed to persist Veltrane state: disk full");
            harness.advance(2s);
            QCOMPARE(store->attempts(), attempt);
            QVERIFY(model.isPersistedStateDirty());
        }
        store->setFailing(false);
        harness.advance(2s);
        QCOMPARE(store->saves(), 1);
        QCOMPARE(store->lastSaved().selectedDeviceIDs, QSet<QString>{QStringLiteral("iPad8,1")});
        harness.advance(10s);
        QCOMPARE(store->attempts(), 4);
    }

    void aFailedSynchronousWriteLeavesTheStateMarked()
    {
        ViewModelHarness harness;
        auto store = std::make_shared<ScriptedStateStore>();
        IPSWViewModel& model = harness.make(store);
        store->setFailing(true);
        model.setSelectedDeviceIDs({QStringLiteral("iPad8,1")});
        QTest::ignoreMessage(QtWarningMsg, "Failed to persist Veltrane state: disk full");
        model.persistStateNow();
        QVERIFY(model.isPersistedStateDirty());
    }

    // Quit waits for the background write in flight, then writes the newer state after it.
    void quitWaitsForTheWriteInFlightAndLeavesTheLastState_data()
    {
        QTest::addColumn<bool>("changeWhileWriting");
        QTest::newRow("newer change") << true;
        QTest::newRow("nothing unsaved") << false;
    }
    void quitWaitsForTheWriteInFlightAndLeavesTheLastState()
    {
        QFETCH(bool, changeWhileWriting);
        ViewModelHarness harness;
        auto store = std::make_shared<ScriptedStateStore>(fileStore());
        IPSWViewModel& model = harness.make(store, quarantine());
        store->holdNextSave();
        model.setSelectedDeviceIDs({QStringLiteral("first")});
        harness.scheduler->advance(2s); // submits the write, which now waits
        store->waitUntilHeld();
        if (changeWhileWriting)
            model.setSelectedDeviceIDs({QStringLiteral("last")});

        std::thread releaser([&store] {
            std::this_thread::sleep_for(20ms);
            store->release();
        });
        Q_EMIT harness.lifecycle.willTerminate();
        const int finishedAtReturn = store->finished();
        releaser.join();

        QCOMPARE(finishedAtReturn, changeWhileWriting ? 2 : 1);
        QCOMPARE(decodeFile(primaryPath()).selectedDeviceIDs,
                 QSet<QString>{changeWhileWriting ? QStringLiteral("last") : QStringLiteral("first")});
        QVERIFY(!model.isPersistedStateDirty());
    }

    void batchesSaveOnceAtTheEndOfTheOutermost()
    {
        ViewModelHarness harness;
        auto store = std::make_shared<ScriptedStateStore>();
        IPSWViewModel& model = harness.make(store);
        model.runPersistenceBatch([&] {
            model.setPendingDownloadQueue({QStringLiteral("A")});
            model.persistStateAtOnce();
            model.runPersistenceBatch([&] {
                model.flushPersistedState();
                model.persistStateAtOnce();
            });
            QVERIFY(model.isBatchingPersistence());
            QCOMPARE(store->attempts(), 0);
        });
        QVERIFY(!model.isBatchingPersistence());
        QCOMPARE(store->saves(), 1);
        QVERIFY(!model.isPersistedStateDirty());
    }

    void theSavedQueueListsQueuedTasksOnceInOrder_data()
    {
        QTest::addColumn<QString>("replay");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("tasks");
        QTest::addColumn<QString>("saved");
        QTest::newRow("replay first") << "A,B" << "C" << "A:queued,B:queued,C:queued" << "A,B,C";
        QTest::newRow("in both lists") << "A,B" << "B,A,C" << "A:queued,B:queued,C:queued" << "A,B,C";
        QTest::newRow("running or paused") << "A,B" << "C,D" << "A:downloading,B:paused,C:queued,D:failed" << "C";
        QTest::newRow("gone") << "A" << "B" << "B:queued" << "B";
        QTest::newRow("repeated in pending") << "" << "A,A,B" << "A:queued,B:queued" << "A,B";
    }
    void theSavedQueueListsQueuedTasksOnceInOrder()
    {
        QFETCH(QString, replay);
        QFETCH(QString, pending);
        QFETCH(QString, tasks);
        QFETCH(QString, saved);
        QCOMPARE(IPSWViewModel::persistableDownloadQueue(idsFrom(replay), idsFrom(pending), tasksFrom(tasks)),
                 idsFrom(saved));
    }

    // The second id has no task: the first and third are queued again in order, each with
    // one entry; the third, no longer in the catalogue, with the device kept in its task.
    void replayQueuesTheRestoredDownloadsAgainOnce()
    {
        PersistedAppState state;
        state.downloadTasks = tasksFrom(QStringLiteral("A:queued,C:queued"));
        state.downloadTasks[QStringLiteral("C")].device.name = QStringLiteral("Stored C");
        state.pendingDownloadQueue = idsFrom(QStringLiteral("A,B,C"));
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>(nullptr, loadedState(state)));
        model.setDevices({testDevice(QStringLiteral("A"), QStringLiteral("Catalogue A"))});
        harness.families->calls.clear();

        model.replayRestoredDownloads();
        QCOMPARE(harness.families->calls,
                 (QStringList{QStringLiteral("enqueue A Catalogue A"), QStringLiteral("enqueue C Stored C")}));
        QCOMPARE(model.activityLog().size(), 2);
        QCOMPARE(model.activityLog().at(1).title, QStringLiteral("Catalogue A"));
        QCOMPARE(model.activityLog().at(1).deviceIdentifier, std::optional<QString>(QStringLiteral("A")));
        QCOMPARE(model.activityLog().at(1).message, QStringLiteral("activity.download_restored"));
        QCOMPARE(model.activityLog().at(0).title, QStringLiteral("Stored C"));
        QVERIFY(model.pendingDownloadQueue().isEmpty());

        harness.families->calls.clear();
        model.replayRestoredDownloads();
        QVERIFY(harness.families->calls.isEmpty());
        QCOMPARE(model.activityLog().size(), 2);
    }

    // A concurrency change before the first catalogue load runs the queue pump, which drops
    // every id without a download runtime: the restored downloads are still saved and
    // replayed.
    void restoredDownloadsSurviveAConcurrencyChangeBeforeTheFirstLoad()
    {
        PersistedAppState state;
        state.downloadTasks = tasksFrom(QStringLiteral("A:queued,B:queued"));
        state.pendingDownloadQueue = idsFrom(QStringLiteral("A,B"));
        writeFile(primaryPath(), stateBytes(state, 1));

        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(fileStore(), quarantine());
        harness.families->onPump = [&model](int) { model.setPendingDownloadQueue({}); };
        QCOMPARE(harness.families->countPrefix(QStringLiteral("pump")), 0);
        QCOMPARE(model.pendingDownloadQueue(), idsFrom(QStringLiteral("A,B")));

        harness.settings->setMaxConcurrentDownloads(harness.settings->maxConcurrentDownloads() + 1);
        QVERIFY(model.pendingDownloadQueue().isEmpty());
        model.flushPersistedState();
        QCOMPARE(decodeFile(primaryPath()).pendingDownloadQueue, idsFrom(QStringLiteral("A,B")));

        harness.families->calls.clear();
        model.replayRestoredDownloads();
        QCOMPARE(harness.families->calls, (QStringList{QStringLiteral("enqueue A A"), QStringLiteral("enqueue B B")}));
        QCOMPARE(model.activityLog().size(), 2);
        for (const ActivityLogEntry& entry : model.activityLog())
            QCOMPARE(entry.message, QStringLiteral("activity.download_restored"));

        harness.families->calls.clear();
        model.replayRestoredDownloads();
        QVERIFY(harness.families->calls.isEmpty());
    }

    // Neither file can be read: both are renamed aside before the first write, once, and
    // are never read back.
    void anUnreadableStateIsSetAsideBeforeTheFirstWrite()
    {
        writeFile(primaryPath(), "{\"schemaVersion\": 1, \"selected");
        writeFile(backupPath(), "not json either");

        QTest::ignoreMessage(QtWarningMsg, "Persisted Veltrane state is unavailable; preserving existing files.");
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(fileStore(), quarantine());
        QVERIFY(!model.isPersistenceWriteDisabled());

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Set the unreadable Veltrane state aside: ")));
        model.setSelectedDeviceIDs({QStringLiteral("first")});
        harness.advance(2s);
        model.setSelectedDeviceIDs({QStringLiteral("second")});
        harness.advance(2s);

        const QDir dir(m_dir->path());
        const QStringList primaryAside = dir.entryList({QStringLiteral("state.json.unreadable-*")}, QDir::Files);
        const QStringList backupAside = dir.entryList({QStringLiteral("state.json.bak.unreadable-*")}, QDir::Files);
        QCOMPARE(primaryAside.size(), 1);
        QCOMPARE(backupAside.size(), 1);
        QCOMPARE(readFile(dir.filePath(primaryAside.first())), QByteArray("{\"schemaVersion\": 1, \"selected"));
        QCOMPARE(readFile(dir.filePath(backupAside.first())), QByteArray("not json either"));
        QCOMPARE(decodeFile(primaryPath()).selectedDeviceIDs, QSet<QString>{QStringLiteral("second")});
        QCOMPARE(decodeFile(backupPath()).selectedDeviceIDs, QSet<QString>{QStringLiteral("first")});
    }

    void aStateThatCannotBeSetAsideIsNotWrittenOver()
    {
        auto store = std::make_shared<ScriptedStateStore>(nullptr, PersistedStateLoadResult::unavailable());
        class RefusingQuarantine final : public PersistedStateQuarantining
        {
        public:
            QStringList setAside(const QString&) override { throw std::runtime_error("read-only folder"); }
        };
        QTest::ignoreMessage(QtWarningMsg, "Persisted Veltrane state is unavailable; preserving existing files.");
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(store, std::make_shared<RefusingQuarantine>());
        model.setSelectedDeviceIDs({QStringLiteral("x")});
        QTest::ignoreMessage(QtWarningMsg, "Failed to persist Veltrane state: read-only folder");
        harness.advance(2s);
        QCOMPARE(store->attempts(), 0);
        QVERIFY(model.isPersistedStateDirty());
    }

    // Without a given store the model uses the state file under Application Support and
    // sets that file and its backup aside when neither can be read.
    void theDefaultStoreKeepsTheStateUnderApplicationSupport()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        const QString relative = QStringLiteral("Library/Application Support/Veltrane/state.json");
        QVERIFY(home.write(relative, "garbage"));
        QVERIFY(home.write(relative + QStringLiteral(".bak"), "garbage too"));

        QTest::ignoreMessage(QtWarningMsg, "Persisted Veltrane state is unavailable; preserving existing files.");
        ViewModelHarness harness;
        // As the composition root gives it: the file store at its default place.
        auto store = std::make_shared<FilePersistedStateStore>(m_problems);
        auto quarantine = std::make_shared<FileStateQuarantine>(QStringList{store->primaryPath(), store->backupPath()});
        IPSWViewModel& model = harness.make(store, quarantine);
        model.setSelectedDeviceIDs({QStringLiteral("iPad8,1")});
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Set the unreadable Veltrane state aside: ")));
        model.flushPersistedState();

        QCOMPARE(decodeFile(home.filePath(relative)).selectedDeviceIDs, QSet<QString>{QStringLiteral("iPad8,1")});
        const QDir folder(QFileInfo(home.filePath(relative)).path());
        QCOMPARE(folder.entryList({QStringLiteral("state.json.unreadable-*")}, QDir::Files).size(), 1);
        QCOMPARE(folder.entryList({QStringLiteral("state.json.bak.unreadable-*")}, QDir::Files).size(), 1);
        harness.model.reset();
    }

    void movedSecretsAreAnnouncedOnce()
    {
        const QByteArray webhook =
            QJsonDocument(QJsonObject{{QStringLiteral("ntfyTopic"), QStringLiteral("alerts")},
                                      {QStringLiteral("telegramBotToken"), QStringLiteral("123:abc")}})
                .toJson(QJsonDocument::Compact);
        ViewModelHarness harness({{QStringLiteral("webhookSettings"), webhook}});
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());

        QCOMPARE(model.activityLog().size(), 1);
        const ActivityLogEntry& entry = model.activityLog().first();
        QCOMPARE(entry.kind, ActivityLogKind::info);
        QVERIFY(!entry.deviceIdentifier);
        QCOMPARE(entry.title, QStringLiteral("secrets.migrated.title"));
        QCOMPARE(entry.message, QStringLiteral("secrets.migrated 2"));
        QCOMPARE(model.activityCount(ActivityLogKind::warning), 0);
    }

    // The delay and the replacing are the library upkeep's (tst_locallibrarymaintenance).
    void revalidationIsHandedToTheLibraryWithItsDelay()
    {
        ViewModelHarness harness;
        IPSWViewModel& model = harness.make(std::make_shared<ScriptedStateStore>());
        harness.families->calls.clear();
        model.scheduleCompletedDownloadRevalidation(1s);
        QCOMPARE(harness.families->calls, QStringList{QStringLiteral("revalidate after 1000")});
    }
};

VELTRANE_GUILESS_TEST_MAIN(ViewModelPersistenceTest)
#include "tst_viewmodelpersistence.moc"

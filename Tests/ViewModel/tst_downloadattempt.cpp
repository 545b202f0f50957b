// One download attempt of the queue, counted: the plan of the build is made once, the
// destination is looked at once and the superseded builds are scanned at most once, and
// the engine is handed that plan and what the look found. The unattended run's own
// download hands the engine its one plan too.

#include "Downloads/FirmwareDownloadPlan.h"
#include "Library/SupersededFirmware.h"
#include "Support/Fixtures/ScriptedDownloadEngine.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Transfers/DownloadQueue.h"
#include "UnattendedRun/UnattendedRun.h"
#include "ViewModelHarness.h"

#include <QDir>
#include <QFile>

namespace {

// A decimal gigabyte, 1,000,000,000 bytes. The LL suffix makes the product 64 bits wide, which
// multiples such as 12 GB need.
constexpr qint64 attemptGB = 1000LL * 1000 * 1000;
const QString attemptDevice = QStringLiteral("iPhone15,2");

// Only the version varies, so builds 17.1 and 17.2 of the same device get different files in the
// same folder.
QString attemptFileName(const QString& version)
{
    return QStringLiteral("iPhone15,2_%1_21X00_Restore.ipsw").arg(version);
}

// A scripted engine that also keeps what the queue handed to runAttempt().
class AttemptRecordingEngine final : public FirmwareDownloadExecuting
{
public:
    // Public, so that a test can end or fail the transfer by hand while the outer class does the
    // recording.
    ScriptedDownloadEngine inner;
    // Stays empty until runAttempt() is called, which is how a test sees that the queue handed
    // over no plan.
    std::optional<FirmwareDownloadAttempt> attempt;
    int plainRuns = 0;

    // The entry without a plan. It is no coroutine itself but passes on the inner task, so the
    // counter goes up when the call is made.
    QCoro::Task<QUrl> run(IPSWFirmware firmware, std::optional<QByteArray> resumeData, EventHandler handler,
                          Async::CancellationToken token) override
    {
        ++plainRuns;
        return inner.run(std::move(firmware), std::move(resumeData), std::move(handler), std::move(token));
    }
    // Keeps a copy of the attempt and then forwards to the plain run of the inner engine, which
    // does not see the plan. The plain counter is left alone, so the two entries can be told
    // apart.
    QCoro::Task<QUrl> runAttempt(FirmwareDownloadAttempt given, IPSWFirmware firmware,
                                 std::optional<QByteArray> resumeData, EventHandler handler,
                                 Async::CancellationToken token) override
    {
        attempt = given;
        return inner.run(std::move(firmware), std::move(resumeData), std::move(handler), std::move(token));
    }
    QCoro::Task<FirmwareDownloadPauseResult> pause() override { return inner.pause(); }
    bool cancel(const QUuid& operationID) override { return inner.cancel(operationID); }
    std::optional<QUuid> operationID() const override { return inner.operationID(); }
};

} // namespace

// The fixture counts three costly steps of an attempt: reads of the folder setting, destination
// reports and scans for superseded builds. The counters are raised by the callbacks that
// makeModel() puts into the model, and the tests compare them once the engine is running.
class TestDownloadAttempt : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<ViewModelHarness> m_harness;
    // Null until the queue asks the factory for an engine, so the waits below test the pointer
    // before they use it. It holds the latest engine made.
    std::shared_ptr<AttemptRecordingEngine> m_engine;
    // Handed out by value whenever the queue asks for a report, so a test has to fill it in before
    // it enqueues the download.
    FirmwareDestinationReport m_report;
    int m_folderReads = 0;
    int m_reports = 0;
    int m_scans = 0;

    // The library folder for iPhone builds below the custom download directory that
    // countingFolders() reports.
    QString folder() const { return m_home->filePath(QStringLiteral("Firmware/iPhone Software Updates")); }

    // Counts reads of the custom directory and nothing else. The other two callbacks give fixed
    // answers without touching the counter, so the number stands for how often the folder setting
    // was consulted.
    FirmwareFolderEnvironment countingFolders()
    {
        FirmwareFolderEnvironment folders;
        folders.customDownloadDirectory = [this, path = m_home->filePath(QStringLiteral("Firmware"))] {
            ++m_folderReads;
            return std::optional<QString>(path);
        };
        folders.hasFullDiskAccess = [] { return false; };
        folders.home = [path = m_home->path()] { return path; };
        return folders;
    }

    IPSWFirmware build(const QString& version) const
    {
        IPSWFirmware firmware;
        firmware.identifier = attemptDevice;
        firmware.version = version;
        firmware.buildid = QStringLiteral("21X00");
        firmware.filename = attemptFileName(version);
        firmware.url = QStringLiteral("https://updates.cdn-apple.com/2024/ios/") + attemptFileName(version);
        // A SHA-1 digest has 40 hexadecimal digits, so this has the right form without matching
        // any file.
        firmware.sha1 = QString(40, QLatin1Char('a'));
        firmware.filesize = 6 * attemptGB;
        firmware.isSigned = true;
        return firmware;
    }

    // Puts a four-byte file on disk while its record claims 5 GB, so no large file is needed. The
    // folder must exist already, so makeModel() has to run first. Failures end in qFatal because
    // QVERIFY cannot be used in a function that returns a value.
    LocalFirmwareRecord olderLibraryFile()
    {
        const QString path = QDir(folder()).filePath(attemptFileName(QStringLiteral("17.1")));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("ipsw") != 4)
            qFatal("cannot write %s", qPrintable(path));
        LocalFirmwareRecord record;
        record.id = path;
        record.fileName = attemptFileName(QStringLiteral("17.1"));
        record.location = QUrl::fromLocalFile(path);
        record.deviceIdentifier = attemptDevice;
        record.fileSize = 5 * attemptGB;
        return record;
    }

    // Builds the model with the counting callbacks and creates the library folder. The callbacks
    // read the fixture's members when they are called, so m_report and checkAnswer may still be
    // changed after this returns.
    IPSWViewModel& makeModel()
    {
        m_harness->make(std::make_shared<ScriptedStateStore>(), nullptr, [this](IPSWViewModel::Dependencies& deps) {
            deps.downloads = nullptr;
            deps.firmwareFolders = countingFolders();
            deps.transferFolder = m_home->filePath(QStringLiteral("Caches/Veltrane/Transfers"));
            // A further attempt would replace m_engine, so a test must look at an engine before
            // the next one is made.
            deps.downloaderFactory = [this] {
                m_engine = std::make_shared<AttemptRecordingEngine>();
                return m_engine;
            };
            deps.downloadAccessProvider = [] { return true; };
            deps.destinationReporter = [this](const QString&, const QString&, std::optional<qint64>) {
                ++m_reports;
                return m_report;
            };
            // Counts the call and then runs the real scan, so the choice of builds to remove is
            // the real one.
            deps.supersededScan = [this](const QList<LocalFirmwareRecord>& library, const QString& device,
                                         const IPSWFirmware& firmware, const std::optional<QString>& excluding,
                                         qint64 retention) {
                ++m_scans;
                return SupersededFirmware::supersededFirmwareCandidates(library, device, firmware, excluding,
                                                                        retention);
            };
        });
        if (!QDir().mkpath(folder()))
            qFatal("cannot make the library folder");
        return *m_harness->model;
    }

private Q_SLOTS:
    void init()
    {
        L10n::setKeyEchoMode(true);
        m_home = std::make_unique<TemporaryHome>();
        m_harness = std::make_unique<ViewModelHarness>();
        m_engine.reset();
        m_report = {};
        m_folderReads = m_reports = m_scans = 0;
    }
    // The model goes first because its callbacks point into this fixture and its paths lie in the
    // temporary home. The home is removed last.
    void cleanup()
    {
        m_harness.reset();
        m_engine.reset();
        m_home.reset();
        L10n::setKeyEchoMode(false);
    }

    void anAttemptPlansLooksAndScansOnce_data()
    {
        QTest::addColumn<bool>("shortfall");
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("olderTrashed");
        // The estimate in the warning and the cleanup before the transfer share one scan.
        QTest::newRow("short of space, older build to the Trash") << true << 1 << true;
        // With room enough nothing needs the superseded builds.
        QTest::newRow("room enough") << false << 0 << false;
    }
    void anAttemptPlansLooksAndScansOnce()
    {
        QFETCH(bool, shortfall);
        QFETCH(int, scans);
        QFETCH(bool, olderTrashed);
        // Together these make the older build a candidate: superseded builds go to the Trash and
        // one build is kept, which is the new one.
        m_harness->settings->setSupersededCleanup(SupersededCleanupPolicy::trash);
        m_harness->settings->setFirmwareRetentionCount(1);
        // 12 GB against 10 GB makes the report show a shortage. Without this line the report stays
        // empty and the row stands for room enough.
        if (shortfall)
            m_report.destinationShortfall = FirmwareDestinationReport::Shortfall{12 * attemptGB, 10 * attemptGB};
        IPSWViewModel& model = makeModel();
        const LocalFirmwareRecord older = olderLibraryFile();
        model.setDownloadedFirmware({older});
        // The destination holds no verified copy.
        m_harness->families->checkAnswer = LocalFirmwareCheck::incomplete(QStringLiteral("missing"));

        // What one plan of this build reads of the folder environment, and what the list of
        // managed folders that a removal is confined to reads.
        m_folderReads = 0;
        // Building the same plan here measures what one plan costs in folder reads, so the test
        // does not depend on a fixed number.
        const FirmwareDownloadPlan expected(build(QStringLiteral("17.2")), countingFolders());
        const int readsPerPlan = m_folderReads;
        // If a plan read nothing, the comparison of reads further down would hold however many
        // plans were made.
        QVERIFY(readsPerPlan > 0);
        m_folderReads = 0;
        // Called for its reads alone, so the result is dropped.
        model.allManagedFirmwareDirectories();
        const int readsPerListing = m_folderReads;
        m_folderReads = 0;
        // Drops calls recorded during the setup, so that the count of checks below covers this
        // attempt alone.
        m_harness->families->calls.clear();

        model.downloadQueue()->enqueueDownload(testDevice(attemptDevice), build(QStringLiteral("17.2")));
        // Runs the event loop until the transfer has begun. By then planning, the look at the
        // destination and the cleanup are over, so the counters are final for this step.
        QTRY_VERIFY(m_engine && m_engine->inner.isRunning());

        // If a plan took 1 read and a listing 2, the row that removes a build would expect 3 and
        // the other row 1. A second plan anywhere in the attempt would push the number up.
        QCOMPARE(m_folderReads, readsPerPlan + (olderTrashed ? readsPerListing : 0));
        QCOMPARE(m_harness->families->countPrefix(QStringLiteral("check ")), 1);
        QCOMPARE(m_reports, 1);
        QCOMPARE(m_scans, scans);
        // The engine is still running here, so a missing file shows that the cleanup came before
        // the transfer and not after it.
        QCOMPARE(QFileInfo::exists(older.id), !olderTrashed);
        // The engine got the same plan and the look's answer, and made no plan of its own.
        QCOMPARE(m_engine->plainRuns, 0);
        // Stops the test before the lines below dereference an empty attempt.
        QVERIFY(m_engine->attempt);
        QCOMPARE(m_engine->attempt->plan.destinationURL(), expected.destinationURL());
        QCOMPARE(m_engine->attempt->plan.sourceURL(), expected.sourceURL());
        QVERIFY(m_engine->attempt->destinationHasNoVerifiedFile);
        // Ends the open engine call and lets the queue's worker react, so that no attempt is left
        // waiting when cleanup() destroys the model.
        m_engine->inner.endCancelled();
        QCoreApplication::processEvents();
    }

    // A proven answer is passed on in destinationHasNoVerifiedFile, which spares the engine a
    // second check. An inconclusive one must leave the flag false.
    void onlyAProvenAnswerSparesTheEngineALook_data()
    {
        QTest::addColumn<bool>("proven");
        QTest::newRow("missing or wrong") << true;
        // Refused by the file policy, a read error: the engine looks itself (and refuses an
        // unsafe destination as before).
        QTest::newRow("inconclusive") << false;
    }
    void onlyAProvenAnswerSparesTheEngineALook()
    {
        QFETCH(bool, proven);
        makeModel();
        // Set after makeModel() and before the download is queued, since the check is made during
        // the attempt.
        m_harness->families->checkAnswer =
            proven ? LocalFirmwareCheck::incomplete(QStringLiteral("wrong size")) : LocalFirmwareCheck::inconclusive();
        m_harness->model->downloadQueue()->enqueueDownload(testDevice(attemptDevice), build(QStringLiteral("17.2")));
        QTRY_VERIFY(m_engine && m_engine->inner.isRunning());
        QVERIFY(m_engine->attempt);
        QCOMPARE(m_engine->attempt->destinationHasNoVerifiedFile, proven);
        m_engine->inner.endCancelled();
        QCoreApplication::processEvents();
    }

    void aBuildThatCannotBePlannedGoesToTheEngineAsItIs()
    {
        makeModel();
        IPSWFirmware unplanned = build(QStringLiteral("17.2"));
        // The address is the one thing changed, so it alone is what keeps this build from being
        // planned.
        unplanned.url = QStringLiteral("https://example.com/firmware.ipsw");
        m_harness->model->downloadQueue()->enqueueDownload(testDevice(attemptDevice), unplanned);
        QTRY_VERIFY(m_engine && m_engine->inner.isRunning());
        // No look, no preflight: the engine plans and reports the refusal itself.
        QCOMPARE(m_harness->families->countPrefix(QStringLiteral("check ")), 0);
        QCOMPARE(m_reports, 0);
        // The build came in through the plain entry, and the line below confirms that no attempt
        // was handed over as well.
        QCOMPARE(m_engine->plainRuns, 1);
        QVERIFY(!m_engine->attempt);
        m_engine->inner.endCancelled();
        QCoreApplication::processEvents();
    }

    void theUnattendedRunsDownloadHandsTheEngineItsPlan_data()
    {
        QTest::addColumn<bool>("plannable");
        QTest::newRow("plannable") << true;
        // The engine plans and reports the refusal itself, as for a worker's attempt.
        QTest::newRow("not plannable") << false;
    }
    void theUnattendedRunsDownloadHandsTheEngineItsPlan()
    {
        QFETCH(bool, plannable);
        IPSWViewModel& model = makeModel();
        IPSWFirmware firmware = build(QStringLiteral("17.2"));
        if (!plannable)
            firmware.url = QStringLiteral("https://example.com/firmware.ipsw");
        // Made from the unchanged build in both rows, because the row that cannot be planned has
        // no plan to compare with.
        const FirmwareDownloadPlan expected(build(QStringLiteral("17.2")), countingFolders());

        // The task is kept so that the test can see it end. It begins at once and is still waiting
        // for the engine when the checks below are made.
        auto running = model.unattendedRun().downloadAndWait(testDevice(attemptDevice), firmware);
        QTRY_VERIFY(m_engine && m_engine->inner.isRunning());
        QCOMPARE(m_engine->plainRuns, plannable ? 0 : 1);
        QCOMPARE(m_engine->attempt.has_value(), plannable);
        if (plannable) {
            QCOMPARE(m_engine->attempt->plan.destinationURL(), expected.destinationURL());
            QCOMPARE(m_engine->attempt->plan.sourceURL(), expected.sourceURL());
            // The run looked at the destination before its slot wait: the engine looks again.
            QVERIFY(!m_engine->attempt->destinationHasNoVerifiedFile);
        }
        // A 404 is not retried, so this one failure ends the run and the task becomes ready.
        m_engine->inner.fail(IPSWError::httpError(404));
        QTRY_VERIFY(running.isReady());
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestDownloadAttempt)
#include "tst_downloadattempt.moc"

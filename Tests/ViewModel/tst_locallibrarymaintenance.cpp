// The application model with its live library upkeep: real folders under a temporary home,
// real inotify events, the scan on the worker pool, the refresh delay on a manual clock and
// a verifier that counts its hashes.

#include "Downloads/FirmwareFileVerification.h"
#include "Library/FirmwareFileVerifying.h"
#include "LibraryUpkeep/LocalLibraryMaintenance.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/ManualClock.h"
#include "Support/Fixtures/IPSWFixture.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "ViewModelHarness.h"

#include <QDir>
#include <QFile>

namespace {

// Keys the persisted task map and is also the firmware's identifier, so a lookup by device and the
// task's own firmware agree in each test.
const QString deviceId = QStringLiteral("iPhone15,2");
// Serves as the firmware's file name, as the last part of its URL and as the name on disk. A task
// and a library file belong together here because all three are equal.
const QString fileName = QStringLiteral("iPhone15,2_17.2_21C62_Restore.ipsw");

// Hashes with the engine's verifier and counts the calls; with a hold, first sleeps that
// long on the clock (a hash that takes time), so a test can act while it runs.
class CountingVerifier final : public FirmwareFileVerifying
{
public:
    QCoro::Task<FirmwareVerificationResult> verify(QUrl file, FirmwareIntegrityExpectation expectation,
                                                   Async::CancellationToken token) const override
    {
        // Counted before the hold, so a test can wait for the count to reach 1 and know that the
        // hash has started while it is still suspended.
        ++calls;
        // With no hold the verifier puts no sleeper on the clock. runRefresh() needs that, because
        // it takes a sleeper count of 0 as the end of the refresh. The token is passed on unmoved
        // here since the real verification below still needs it.
        if (hold > 0ms)
            co_await clock->sleepFor(hold, token);
        co_return co_await FirmwareFileVerification::verifyFirmwareFile(
            std::move(file), std::move(expectation), std::move(token), FirmwareFileOperations::live());
    }
    // Mutable because the interface makes verify() const.
    mutable int calls = 0;
    std::chrono::milliseconds hold = 0ms;
    // Must be set before a hold above zero is used, since the sleep dereferences it. init() gives
    // it the model's own clock, so one advance moves both the refresh delay and the held hash.
    std::shared_ptr<Async::ManualClock> clock;
};

} // namespace

// init() makes the home, clock and verifier afresh, a test puts files and a persisted state in
// place, and makeModel() then starts the model over them. Time moves by explicit advances of the
// manual clock, while folder events and the scan arrive through the event loop. Results that
// depend on those are therefore awaited with QTRY macros, and plain checks are kept for what must
// already hold.
class TestLocalLibraryMaintenance : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<ViewModelHarness> m_harness;
    std::shared_ptr<Async::ManualClock> m_clock;
    std::shared_ptr<CountingVerifier> m_verifier;

    // Lies below the custom download directory "Firmware" that makeModel() hands to the model. The
    // two paths must be changed together, or the files written here land outside the library.
    QString libraryFolder() const { return m_home->filePath(QStringLiteral("Firmware/iPhone Software Updates")); }
    QString destination() const { return libraryFolder() + QLatin1Char('/') + fileName; }

    // Hash and size come from the fixture file itself, so verifying that file against this
    // firmware succeeds.
    IPSWFirmware firmware(const IPSWFixture& file) const
    {
        IPSWFirmware result;
        result.identifier = deviceId;
        result.version = QStringLiteral("17.2");
        result.buildid = QStringLiteral("21C62");
        result.url = QStringLiteral("https://updates.cdn-apple.com/2023/ios/") + fileName;
        result.filename = fileName;
        result.sha256sum = file.sha256;
        result.filesize = file.size;
        return result;
    }
    // The firmware is replaced after testTask() has filled in the rest, which ties the task to the
    // name, size and hash of the given file.
    DeviceDownloadTask task(const IPSWFixture& file, DownloadState state) const
    {
        DeviceDownloadTask result = testTask(deviceId, std::move(state), QStringLiteral("iPhone 14 Pro"));
        result.firmware = firmware(file);
        return result;
    }

    // The model over the live upkeep; the folders are made by the first folder lookup.
    IPSWViewModel& makeModel()
    {
        IPSWViewModel::Dependencies dependencies = modelDependencies(std::make_shared<ScriptedStateStore>());
        dependencies.scheduler = m_harness->scheduler;
        dependencies.plans = m_harness->families;
        dependencies.presentation = m_harness->families;
        FirmwareFolderEnvironment folders;
        // The path is captured by value, so the lookup does not depend on m_home when the model
        // calls it.
        folders.customDownloadDirectory = [path = m_home->filePath(QStringLiteral("Firmware"))] {
            return std::optional<QString>(path);
        };
        folders.hasFullDiskAccess = [] { return false; };
        folders.home = [path = m_home->path()] { return path; };
        dependencies.firmwareFolders = folders;
        dependencies.clock = m_clock;
        dependencies.firmwareVerifier = m_verifier;
        giveNoDownloader(dependencies);
        // The harness owns the model. The returned reference is valid until the harness or its
        // model is reset, which cleanup() does at the latest.
        m_harness->model = std::make_unique<IPSWViewModel>(*m_harness->settings, std::move(dependencies));
        return *m_harness->model;
    }

    // Lets a requested refresh run through its delay, scan and revalidation.
    void runRefresh(IPSWViewModel& model)
    {
        // A refresh may be asked for by a folder event that is still on its way through the event
        // loop. The delay has to be asleep on the clock before time moves, otherwise the advance
        // passes before there is anything to wake.
        QTRY_VERIFY(m_clock->sleeperCount() > 0);
        m_clock->advance(IPSWViewModel::libraryRescanDelay);
        // A sleeper count of 0 also rules out a further refresh that is still waiting for its
        // delay, so the next call starts from rest.
        QTRY_VERIFY(!model.isScanningLibrary() && m_clock->sleeperCount() == 0);
    }

    // Empty when the file could not be written, which is why callers check the result before they
    // use it. The folder may exist already, as mkpath() accepts that.
    std::optional<IPSWFixture> writeInLibrary()
    {
        QDir().mkpath(libraryFolder());
        return IPSWFixture::write(destination(), 8192);
    }

private Q_SLOTS:
    // Texts become their keys, followed by their arguments, so the expected messages below do not
    // depend on a translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        m_harness = std::make_unique<ViewModelHarness>();
        m_clock = std::make_shared<Async::ManualClock>();
        m_verifier = std::make_shared<CountingVerifier>();
        m_verifier->clock = m_clock;
    }
    // The harness goes first because its model uses the verifier, the clock and the folders. The
    // home goes last, when nothing watches it any more.
    void cleanup()
    {
        m_harness.reset();
        m_verifier.reset();
        m_clock.reset();
        m_home.reset();
    }

    void deletingACompletedDownloadsFileFailsItsTask()
    {
        const auto file = writeInLibrary();
        QVERIFY(file);
        PersistedAppState state;
        // The persisted state already claims a completed download at this path, so the test starts
        // from what an earlier session would have left.
        state.downloadTasks.insert(deviceId, task(*file, DownloadState::completed(QUrl::fromLocalFile(destination()))));
        IPSWViewModel& model = makeModel();
        model.applyPersistedState(state);

        // The refresh asked for at construction lists the file and proves it once; a
        // second refresh finds it unchanged and does not hash it again.
        runRefresh(model);
        QVERIFY(model.hasScannedLibrary());
        QCOMPARE(model.downloadedFirmware().size(), 1);
        QCOMPARE(model.downloadedFirmware().first().fileName, fileName);
        QCOMPARE(m_verifier->calls, 1);
        model.requestLibraryRefresh();
        runRefresh(model);
        QCOMPARE(m_verifier->calls, 1);
        QVERIFY(model.downloadTasks().value(deviceId).state.is(DownloadState::Kind::completed));
        QVERIFY(model.activityLog().isEmpty());

        // Nothing but the deletion: the folder event asks for the refresh.
        const int generation = model.localFirmwareScanGeneration();
        QVERIFY(QFile::remove(destination()));
        runRefresh(model);
        // Compared with greater-than, since one deletion may raise more than one folder event and
        // each request raises the generation.
        QVERIFY(model.localFirmwareScanGeneration() > generation);

        const DeviceDownloadTask after = model.downloadTasks().value(deviceId);
        QCOMPARE(after.state, DownloadState::failed(QStringLiteral("download.local_file_missing")));
        QCOMPARE(after.lastErrorDescription, std::optional(QStringLiteral("download.local_file_missing")));
        QCOMPARE(model.activityLog().size(), 1);
        const ActivityLogEntry& entry = model.activityLog().first();
        QCOMPARE(entry.kind, ActivityLogKind::error);
        QCOMPARE(entry.deviceIdentifier, std::optional(deviceId));
        QCOMPARE(entry.title, QStringLiteral("activity.local_firmware_unusable.title"));
        QCOMPARE(entry.message, QStringLiteral("download.local_file_missing"));
        QVERIFY(model.downloadedFirmware().isEmpty());
        QCOMPARE(model.libraryTotalBytes(), 0);
        QVERIFY(!model.libraryAccessDenied()); // a custom folder is set
    }

    void aValidFileMovedToAFailedTasksDestinationCompletesIt()
    {
        // The folder has to exist before the model starts and before the rename below, which does
        // not create missing directories.
        QVERIFY(QDir().mkpath(libraryFolder()));
        // Written outside the library folder, so the first refresh finds nothing there and the
        // task stays failed.
        const auto file = IPSWFixture::write(m_home->filePath(QStringLiteral("incoming.ipsw")), 8192);
        QVERIFY(file);
        PersistedAppState state;
        state.downloadTasks.insert(deviceId, task(*file, DownloadState::failed(QStringLiteral("timed out"))));
        IPSWViewModel& model = makeModel();
        model.applyPersistedState(state);
        runRefresh(model);
        QVERIFY(model.downloadTasks().value(deviceId).state.is(DownloadState::Kind::failed));

        // Source and target lie under the same home, so this is a plain rename and the file
        // appears in the folder whole instead of growing there.
        QVERIFY(QFile::rename(file->path, destination()));
        runRefresh(model);

        const DeviceDownloadTask after = model.downloadTasks().value(deviceId);
        QVERIFY(after.state.is(DownloadState::Kind::completed));
        // The model reports the resolved path. Comparing with destination() directly would fail
        // where the temporary directory is reached through a symbolic link.
        QCOMPARE(after.state.url().toLocalFile(), QFileInfo(destination()).canonicalFilePath());
        QVERIFY(!after.lastErrorDescription);
        QVERIFY(model.activityLog().isEmpty());
        QCOMPARE(model.downloadedFirmware().size(), 1);
        QCOMPARE(model.libraryTotalBytes(), file->size);
    }

    void threeRequestsWithinTheDelayGiveOneScan()
    {
        IPSWViewModel& model = makeModel();
        // Runs the refresh asked for at construction to its end first, so it is not among the
        // scans counted below.
        runRefresh(model);
        int scans = 0;
        connect(&model, &IPSWViewModel::publishedValueChanged, this, [&](PublishedProperty property) {
            // The property is published when a scan starts and when it ends. Looking at the flag
            // as well counts the starts alone.
            if (property == PublishedProperty::isScanningLibrary && model.isScanningLibrary())
                ++scans;
        });
        const int generation = model.localFirmwareScanGeneration();
        model.requestLibraryRefresh();
        m_clock->advance(100ms);
        model.libraryDirectoryDidChange();
        m_clock->advance(100ms);
        model.requestLibraryRefresh();
        // The generation rises with each request, not with each scan: three requests give +3
        // although a single scan follows.
        QCOMPARE(model.localFirmwareScanGeneration(), generation + 3);
        runRefresh(model);
        QCOMPARE(scans, 1);
    }

    void noRefreshDuringACatalogueLoad()
    {
        IPSWViewModel& model = makeModel();
        runRefresh(model);
        const int generation = model.localFirmwareScanGeneration();
        // A default progress value is enough to make the model count as loading.
        model.setCatalogLoadProgress(CatalogLoadProgress());
        model.requestLibraryRefresh();
        model.libraryDirectoryDidChange();
        QCOMPARE(model.localFirmwareScanGeneration(), generation);
        // No sleeper means that the requests were dropped and not merely put off until the load
        // ends.
        QCOMPARE(m_clock->sleeperCount(), 0);
    }

    void theDelayedRevalidationReplacesAWaitingOneAndIsReplacedByARefresh()
    {
        const auto file = writeInLibrary();
        QVERIFY(file);
        PersistedAppState state;
        state.downloadTasks.insert(deviceId, task(*file, DownloadState::failed(QStringLiteral("x"))));
        IPSWViewModel& model = makeModel();
        model.applyPersistedState(state);
        model.scheduleCompletedDownloadRevalidation(1s); // takes the slot of the first refresh
        m_clock->advance(500ms);
        // The first revalidation was due at 1000 ms. This one, made at 500 ms, is due at 1500 ms.
        // The next advance stops at 1499 ms, where the first would have run long ago had it not
        // been replaced.
        model.scheduleCompletedDownloadRevalidation(1s);
        m_clock->advance(999ms);
        QCoreApplication::processEvents();
        QCOMPARE(m_verifier->calls, 0);
        // The 1 comes from the refresh asked for at construction. Scheduling a revalidation does
        // not raise the generation.
        QCOMPARE(model.localFirmwareScanGeneration(), 1);
        m_clock->advance(1ms);
        QTRY_VERIFY(model.downloadTasks().value(deviceId).state.is(DownloadState::Kind::completed));
        QCOMPARE(m_verifier->calls, 1);
        QVERIFY(!model.hasScannedLibrary()); // no scan on this road

        model.scheduleCompletedDownloadRevalidation(1s);
        // With a delay of zero the scan comes without any advance of the clock, so a sleeper left
        // afterwards could only be the revalidation's.
        model.refreshLocalLibrary(0ms);
        QTRY_VERIFY(model.hasScannedLibrary());
        QCOMPARE(m_clock->sleeperCount(), 0); // the revalidation's sleep was cut short
    }

    void theModelCanGoWhileAFileIsBeingHashed()
    {
        const auto file = writeInLibrary();
        QVERIFY(file);
        // The clock is not moved through these 10 s, so the hash stays suspended until the model
        // goes.
        m_verifier->hold = 10s;
        PersistedAppState state;
        state.downloadTasks.insert(deviceId, task(*file, DownloadState::completed(QUrl::fromLocalFile(destination()))));
        IPSWViewModel& model = makeModel();
        model.applyPersistedState(state);
        // runRefresh() cannot be used here, because it waits for a sleeper count of 0 and the held
        // hash keeps that at 1.
        QTRY_VERIFY(m_clock->sleeperCount() > 0);
        m_clock->advance(IPSWViewModel::libraryRescanDelay);
        QTRY_COMPARE(m_verifier->calls, 1); // suspended in the hash
        m_harness->model.reset();
        // Checked without running the event loop: destroying the model has to end the sleep before
        // the destructor returns. The loop then runs once, so that anything still queued for the
        // model would show itself here.
        QCOMPARE(m_clock->sleeperCount(), 0);
        QCoreApplication::processEvents();
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestLocalLibraryMaintenance)
#include "tst_locallibrarymaintenance.moc"

// The work after a completed download over a real application model: the completion
// notice and its webhook, and the pipeline's compression, iCloud Drive copy and install
// step, with the real compressor and iCloud Drive service on files under a temporary
// home, a scripted installer and the recording notifier.

#include "Devices/InstallError.h"
#include "Downloads/CompressorError.h"
#include "Downloads/ICloudDestinationError.h"
#include "Downloads/ICloudDestinationService.h"
#include "Downloads/PostDownloadCoordinator.h"
#include "Platform/FileBookmark.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Platform/WorkspaceLoadGate.h"
#include "ScriptedInstaller.h"
#include "Support/Doubles/RecordingLocalNotifier.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Transfers/DownloadQueue.h"
#include "Transfers/InstallController.h"
#include "Transfers/PostDownloadPipeline.h"
#include "ViewModelHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString deviceId = QStringLiteral("iPhone15,2");
const QString deviceName = QStringLiteral("iPhone 14 Pro");
// init() writes a file of this name into the library folder and download() resolves to it. The
// tests also derive the compressed name from it by appending ".xz".
const QString fileName = QStringLiteral("iPhone15,2_17.1_21B80_Restore.ipsw");

// The checksum is 64 repeated letters and is not computed from the bytes init() writes. The tests
// only check that it reaches the installer call and the pending request unchanged.
IPSWFirmware firmware()
{
    IPSWFirmware build;
    build.identifier = deviceId;
    build.version = QStringLiteral("17.1");
    build.buildid = QStringLiteral("21B80");
    build.sha256sum = QString(64, QLatin1Char('c'));
    return build;
}

// Auto-install is on in whatever this returns, so a test that wants no install step leaves out the
// argument to configure(). With confirm set, the pipeline ends in a pending request; without it,
// the installer is called directly, unless the run is unattended.
AutoInstallerSettings autoInstall(bool confirm, const QString& ecid = {}, bool deleteAfter = false)
{
    AutoInstallerSettings settings;
    settings.enableAutoInstall = true;
    settings.requireConfirmationBeforeInstall = confirm;
    settings.preferredECID = ecid;
    settings.deleteAfterInstall = deleteAfter;
    return settings;
}

} // namespace

// Each test builds the model with make(), sets the switches with configure(), hands over a
// finished file with completeDownload() and then waits for the registry of running pipelines to
// empty. Results are read from the activity log, the files on disk, the installer's recorded calls
// and the pending install request.
class TestPostDownloadPipeline : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<ViewModelHarness> m_harness;
    // Shared with the model's dependencies, so a test can read the recorded requests while the
    // model still holds the notifier.
    std::shared_ptr<RecordingLocalNotifier> m_notifier;
    std::unique_ptr<ScriptedInstaller> m_installer;
    // The iCloud Drive service over a drive folder in the temporary home.
    InMemoryUserDefaults m_cloudDefaults;
    ScriptedModalPanelRunner m_panels;
    // Built from m_panels and in turn passed to m_cloud, so the three are declared in that order
    // and destroyed in reverse.
    std::unique_ptr<WorkspaceLoadGate> m_gate;
    std::unique_ptr<ICloudDestinationService> m_cloud;
    // Replaces the real compressor when set.
    PostDownloadServices::Compress m_compress;

    QString libraryFolder() const { return m_home->filePath(QStringLiteral("Firmware")); }
    // Lies below "Library/Mobile Documents", the root that init() gives the iCloud Drive service.
    QString cloudFolder() const { return m_home->filePath(QStringLiteral("Library/Mobile Documents/Firmware")); }
    QUrl download() const { return QUrl::fromLocalFile(QDir(libraryFolder()).filePath(fileName)); }

    IPSWViewModel& model() { return *m_harness->model; }
    // Valid only after make(), which creates the harness and asks for the live queue.
    DownloadQueue& queue() { return *model().downloadQueue(); }

    // Reads m_compress while it fills in the dependencies, so a test that replaces the compressor
    // must set it before calling this. Settings and the stored bookmark can still be changed
    // afterwards.
    IPSWViewModel& make()
    {
        m_harness = std::make_unique<ViewModelHarness>();
        m_harness->recordWebhooks();
        m_harness->make(std::make_shared<ScriptedStateStore>(), nullptr, [this](IPSWViewModel::Dependencies& deps) {
            deps.downloads = nullptr; // the live queue, whose members are under test
            deps.postDownload.notifier = m_notifier;
            deps.postDownload.installer = m_installer->factory();
            // An empty function leaves the dependency as the harness supplied it.
            if (m_compress)
                deps.postDownload.compress = m_compress;
            // Looks up m_cloud when the copy is made, not when the model is built. The service
            // must therefore outlive the model, which is why cleanup() drops the harness first.
            deps.postDownload.copyToICloud = [this](QUrl file) { return m_cloud->copyToICloud(file); };
            FirmwareFolderEnvironment folders;
            // The path is copied into the closure, so the folder lookup does not depend on this
            // object later.
            folders.customDownloadDirectory = [path = libraryFolder()] { return std::optional<QString>(path); };
            folders.hasFullDiskAccess = [] { return false; };
            folders.home = [path = m_home->path()] { return path; };
            deps.firmwareFolders = folders;
        });
        return model();
    }

    // Must run before completeDownload(), because a pipeline keeps the settings it was scheduled
    // with. The default install argument leaves auto-install off, which
    // allSwitchesOffRegistersNothing() relies on.
    void configure(CompressionAlgorithm algorithm, bool copy, const AutoInstallerSettings& install = {})
    {
        m_harness->settings->setCompressionAlgorithm(algorithm);
        m_harness->settings->setCopyToiCloudDrive(copy);
        m_harness->settings->setAutoInstallerSettings(install);
    }

    // Enters at the point where a transfer has already ended, so nothing is downloaded. The
    // completion notice is a separate call on the queue and is not sent from here.
    void completeDownload() { queue().schedulePostDownloadProcessing(device(), firmware(), download()); }
    static IPSWDevice device() { return testDevice(deviceId, deviceName); }

    // The messages of the log, oldest first.
    QStringList messages() const
    {
        // The model keeps its newest entry first, so prepending while walking it turns c, b, a
        // into a, b, c.
        QStringList list;
        for (const ActivityLogEntry& entry : m_harness->model->activityLog())
            list.prepend(entry.message);
        return list;
    }
    // Polls while running the event loop, which the pipeline needs in order to make progress.
    void waitForIdle() { QTRY_VERIFY(model().postDownloads().isIdle()); }

private Q_SLOTS:
    void init()
    {
        L10n::setKeyEchoMode(true);
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        // The compressor and the iCloud Drive service work on real files, so the download has to
        // exist before a pipeline starts.
        QVERIFY(m_home->write(QStringLiteral("Firmware/") + fileName, QByteArray(200000, 'f')));
        // The folder is created first because the bookmark stored next is made from it.
        QVERIFY(QDir().mkpath(cloudFolder()));
        // Gives the service its destination. It is stored anew for each test, which also restores
        // it after failedCopyIsLoggedAndTheInstallStepStillRuns() has removed it.
        m_cloudDefaults.setValue(QString::fromLatin1(ICloudDestinationService::bookmarkKey),
                                 FileBookmark::create(cloudFolder()).data());
        m_gate = std::make_unique<WorkspaceLoadGate>(m_panels);
        m_cloud = std::make_unique<ICloudDestinationService>(
            m_cloudDefaults, *m_gate, m_home->filePath(QStringLiteral("Library/Mobile Documents")));
        m_notifier = std::make_shared<RecordingLocalNotifier>();
        m_installer = std::make_unique<ScriptedInstaller>();
        // Qt Test runs all test functions on one object, so a compressor set by one test would
        // otherwise carry over to the next.
        m_compress = nullptr;
    }
    void cleanup()
    {
        // The model goes first because its copy step calls into m_cloud. The service follows, then
        // the gate it was built on, and last the temporary home that holds their files.
        m_harness.reset();
        m_cloud.reset();
        m_gate.reset();
        m_home.reset();
        L10n::setKeyEchoMode(false);
    }

    // --- The completion notice --------------------------------------------------------------

    void completionNotice_data()
    {
        QTest::addColumn<bool>("notify");
        QTest::newRow("notifications on") << true;
        QTest::newRow("notifications off") << false;
    }
    void completionNotice()
    {
        QFETCH(bool, notify);
        make();
        m_harness->settings->setNotifyOnDownloadComplete(notify);
        // Calls the notice directly, so no pipeline is involved and there is nothing to wait for.
        queue().notifyDownloadComplete(device(), firmware());

        if (notify) {
            // A failed size check returns from the test, so first() is never called on an empty
            // list.
            QCOMPARE(m_notifier->requests.size(), 1);
            const LocalNotificationRequest& notice = m_notifier->requests.first();
            QCOMPARE(notice.identifier, QStringLiteral("download-complete-iPhone15,2"));
            QCOMPARE(notice.title, deviceName);
            QCOMPARE(notice.body, QStringLiteral("iOS 17.1 (21B80)"));
            QVERIFY(notice.playsSound);
        } else {
            QVERIFY(m_notifier->requests.isEmpty());
        }
        // The webhook goes whatever the notification setting.
        QCOMPARE(m_harness->webhooks->sent.size(), 1);
        QCOMPARE(m_harness->webhooks->sent.first().first, WebhookEvent::downloadComplete);
        WebhookMessageContext expected;
        expected.device = deviceName;
        expected.os = QStringLiteral("iOS");
        expected.version = QStringLiteral("17.1");
        expected.build = QStringLiteral("21B80");
        QCOMPARE(m_harness->webhooks->sent.first().second, expected);
    }

    // --- Pipeline steps ----------------------------------------------------------------------

    void allSwitchesOffRegistersNothing()
    {
        make();
        configure(CompressionAlgorithm::none, false);
        // Comparing with a snapshot limits the check to what completeDownload() adds to the log.
        const QStringList before = messages();
        completeDownload();
        // Checked before the event loop runs: with no step to do, no pipeline is registered, not
        // even briefly.
        QVERIFY(model().postDownloads().isIdle());
        QCoreApplication::processEvents();
        QCOMPARE(messages(), before);
    }

    void xzCopyGoesToICloudAndNothingIsRemoved()
    {
        make();
        configure(CompressionAlgorithm::xz, true);
        completeDownload();
        // Registration happens inside the call itself, before any event is processed, so
        // waitForIdle() cannot succeed too early.
        QCOMPARE(model().postDownloads().taskCount(), 1);
        waitForIdle();

        const QString compressedName = fileName + QStringLiteral(".xz");
        QCOMPARE(messages(),
                 (QStringList{L10n::tr(QStringLiteral("activity.compression.started %@"),
                                       CompressionAlgorithms::title(CompressionAlgorithm::xz).text()),
                              L10n::tr(QStringLiteral("activity.compression.done %@"), compressedName),
                              L10n::tr(QStringLiteral("activity.icloud.done"))}));
        QVERIFY(QFileInfo::exists(download().toLocalFile()));
        QVERIFY(QFileInfo::exists(download().toLocalFile() + QStringLiteral(".xz")));
        // Only the compressed file reaches the drive folder, while the library keeps both the
        // download and its .xz.
        QVERIFY(QFileInfo::exists(QDir(cloudFolder()).filePath(compressedName)));
        QVERIFY(!QFileInfo::exists(QDir(cloudFolder()).filePath(fileName)));
        for (const ActivityLogEntry& entry : model().activityLog()) {
            QCOMPARE(entry.deviceIdentifier, std::optional<QString>(deviceId));
            QCOMPARE(entry.title, deviceName);
        }
    }

    // Covers the two ways to end up without a compressed file: an error, and a normal return that
    // wrote nothing.
    void withoutACompressedFileTheDownloadIsCopied_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("compression failed") << true;
        QTest::newRow("compressor left no file") << false;
    }
    void withoutACompressedFileTheDownloadIsCopied()
    {
        QFETCH(bool, throws);
        // The co_return makes the body a coroutine even on the path that throws. The captured flag
        // lives in the closure rather than in the coroutine frame, and it is read before any
        // suspension.
        m_compress = [throws](QUrl, CompressionAlgorithm) -> QCoro::Task<void> {
            if (throws)
                throw CompressorError::zipBinaryNotFound();
            co_return;
        };
        make();
        configure(CompressionAlgorithm::zipDeflate, true);
        completeDownload();
        waitForIdle();

        QStringList expected{L10n::tr(QStringLiteral("activity.compression.started %@"),
                                      CompressionAlgorithms::title(CompressionAlgorithm::zipDeflate).text())};
        // A thrown error adds a middle entry, giving three messages; a silent compressor gives
        // two, with no message about the missing file.
        if (throws)
            expected << L10n::tr(QStringLiteral("activity.compression.failed %@"),
                                 CompressorError::zipBinaryNotFound().errorDescription());
        expected << L10n::tr(QStringLiteral("activity.icloud.done"));
        QCOMPARE(messages(), expected);
        QVERIFY(QFileInfo::exists(QDir(cloudFolder()).filePath(fileName)));
        // With three entries, index 1 is the compression failure whichever end the log is read
        // from.
        if (throws)
            QCOMPARE(model().activityLog().at(1).kind, ActivityLogKind::warning);
    }

    void failedCopyIsLoggedAndTheInstallStepStillRuns()
    {
        make();
        // Without the bookmark the service has no destination and the copy fails with
        // containerNotFound. Removing it after make() is early enough, since the copy step has not
        // run yet.
        m_cloudDefaults.removeValue(QString::fromLatin1(ICloudDestinationService::bookmarkKey));
        configure(CompressionAlgorithm::none, true, autoInstall(true));
        completeDownload();
        waitForIdle();
        QCOMPARE(messages(),
                 (QStringList{L10n::tr(QStringLiteral("activity.icloud.failed %@"),
                                       ICloudDestinationError::containerNotFound().errorDescription()),
                              L10n::tr(QStringLiteral("activity.install.awaiting_confirmation"))}));
        QVERIFY(model().pendingInstall());
    }

    // --- The install step --------------------------------------------------------------------

    void installRestoresTheDownloadNotTheCompressedCopy()
    {
        make();
        configure(CompressionAlgorithm::xz, false, autoInstall(false, QStringLiteral("0xabcde"), true));
        completeDownload();
        // Compression runs before the install step, so the installer call arrives only after some
        // turns of the event loop.
        QTRY_COMPARE(m_installer->calls().size(), 1);
        // The pipeline stays registered while its install runs.
        QCOMPARE(model().postDownloads().taskCount(), 1);

        const ScriptedInstaller::Call& call = m_installer->calls().first();
        // The .xz already lies beside the download at this point, yet the installer receives the
        // .ipsw.
        QCOMPARE(call.ipswFile, download());
        QCOMPARE(call.targetIdentifier, std::optional<QString>(deviceId));
        QCOMPARE(call.targetECID, std::optional<QString>(QStringLiteral("0xabcde")));
        QCOMPARE(call.expectedSHA256, firmware().sha256sum);
        QVERIFY(QFileInfo::exists(download().toLocalFile() + QStringLiteral(".xz")));

        // Finishing the channel ends the scripted install, and only then can the pipeline leave
        // the registry.
        m_installer->channel().push(InstallProgress::completed(12));
        m_installer->channel().finish();
        waitForIdle();
        QVERIFY(!model().isInstalling());
    }

    void settingsChangedAfterCompletionDoNotChangeThePipeline()
    {
        make();
        configure(CompressionAlgorithm::none, false, autoInstall(true));
        // The settings are captured here. Had the pipeline read the later ones, the log would show
        // compression and a copy, and the .xz would exist.
        completeDownload();
        // Before the pipeline's first step runs.
        configure(CompressionAlgorithm::xz, true, autoInstall(false));
        // The log must still show the request for confirmation, not the skipped_unattended warning
        // of unattendedRunOnlyWarns().
        model().setRunningUnattended(true);
        waitForIdle();

        QCOMPARE(messages(), QStringList{L10n::tr(QStringLiteral("activity.install.awaiting_confirmation"))});
        QVERIFY(m_installer->calls().isEmpty());
        QVERIFY(!QFileInfo::exists(download().toLocalFile() + QStringLiteral(".xz")));
    }

    void unattendedRunOnlyWarns()
    {
        make();
        model().setRunningUnattended(true);
        configure(CompressionAlgorithm::none, false, autoInstall(false));
        completeDownload();
        // The task is counted even though this pipeline has nothing to wait for.
        QCOMPARE(model().postDownloads().taskCount(), 1);
        // A pipeline that never suspends still leaves the registry.
        QCoreApplication::processEvents();
        QVERIFY(model().postDownloads().isIdle());
        QCOMPARE(messages(), QStringList{L10n::tr(QStringLiteral("activity.install.skipped_unattended"))});
        QCOMPARE(model().activityLog().first().kind, ActivityLogKind::warning);
        // The unattended run neither starts the install nor leaves a request to be confirmed
        // later.
        QVERIFY(!model().pendingInstall());
        QVERIFY(m_installer->calls().isEmpty());
    }

    void confirmationShowsExactlyOneRequest()
    {
        make();
        configure(CompressionAlgorithm::none, false, autoInstall(true, QStringLiteral("0xABCDE"), true));
        completeDownload();
        waitForIdle();

        PendingInstallRequest expected;
        expected.deviceIdentifier = deviceId;
        expected.deviceName = deviceName;
        expected.fileURL = download();
        expected.preferredECID = QStringLiteral("0xABCDE");
        expected.deleteAfterInstall = true;
        expected.expectedSHA256 = firmware().sha256sum;
        // Compares the whole request, so the ECID must arrive in its original letter case and the
        // delete flag must be carried along.
        QCOMPARE(model().pendingInstall(), std::optional<PendingInstallRequest>(expected));
        // The request on show must not also wait in the queue, or it would be presented a second
        // time.
        QVERIFY(model().installs().queuedInstallRequests().isEmpty());
        QCOMPARE(messages(), QStringList{L10n::tr(QStringLiteral("activity.install.awaiting_confirmation"))});
        QCOMPARE(model().activityLog().first().kind, ActivityLogKind::info);
        QVERIFY(m_installer->calls().isEmpty());
    }

    void confirmationDuringAnInstallIsPresentedWhenItEnds()
    {
        make();
        PendingInstallRequest running;
        running.deviceIdentifier = QStringLiteral("iPad13,1");
        running.deviceName = QStringLiteral("iPad Air");
        running.fileURL = QUrl::fromLocalFile(QStringLiteral("/elsewhere/iPad.ipsw"));
        // Starts an install without a pipeline, so the installer is busy when the download
        // completes.
        model().startInstall(running);
        QTRY_COMPARE(m_installer->calls().size(), 1);
        QVERIFY(model().isInstalling());

        configure(CompressionAlgorithm::none, false, autoInstall(true));
        completeDownload();
        waitForIdle();
        // The pipeline finishes without waiting for the running install; its request is held in
        // the queue and not yet shown.
        QVERIFY(!model().pendingInstall());
        QCOMPARE(model().installs().queuedInstallRequests().size(), 1);
        QCOMPARE(messages().last(), L10n::tr(QStringLiteral("activity.install.awaiting_confirmation")));

        m_installer->channel().push(InstallProgress::completed(3));
        m_installer->channel().finish();
        // The end of the first install moves the request from the queue to the pending slot.
        QTRY_VERIFY(model().pendingInstall());
        QCOMPARE(model().pendingInstall()->fileURL, download());
        QVERIFY(model().installs().queuedInstallRequests().isEmpty());
        // Presenting the request does not start it, so the iPad install remains the only call.
        QCOMPARE(m_installer->calls().size(), 1);
    }

    void failedInstallStillEmptiesTheRegistry()
    {
        make();
        configure(CompressionAlgorithm::none, false, autoInstall(false));
        completeDownload();
        QTRY_COMPARE(m_installer->calls().size(), 1);
        // Sends the error through the channel of the running install, which is why the test first
        // waits for the installer call.
        m_installer->channel().fail(std::make_exception_ptr(InstallError::noDeviceConnected()));
        waitForIdle();
        // The failed state, with the error's description, stays readable after the pipeline has
        // left the registry.
        QCOMPARE(model().installProgress(),
                 std::optional<InstallProgress>(
                     InstallProgress::failed(InstallError::noDeviceConnected().errorDescription())));
    }
};

// The test class is declared in a .cpp file, so the generated .moc has to be included at the end
// for its Q_OBJECT code to be compiled.
VELTRANE_GUILESS_TEST_MAIN(TestPostDownloadPipeline)
#include "tst_postdownloadpipeline.moc"

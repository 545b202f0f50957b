// The download queue with the live engines: an admission taken to a verified file over the
// local HTTPS server, the partial files of dropped resume data, the sweep of leftovers
// before the first transfer, and the engines the model makes by itself.

#include "Downloads/DownloadResumeRecord.h"
#include "Downloads/FirmwareDownloadPlan.h"
#include "Downloads/LiveFirmwareDownloadEngines.h"
#include "Downloads/TransferFolder.h"
#include "Model/IPSWError.h"
#include "Support/Fixtures/IPSWFixture.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Transfers/DownloadQueue.h"
#include "ViewModelHarness.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

const QString firmwarePath = QStringLiteral("/fw/iPhone15,2_17.1_21B80_Restore.ipsw");
const QString deviceID = QStringLiteral("iPhone15,2");

QString partialName()
{
    return QStringLiteral(".veltrane-%1.partial").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace

class TestLiveDownloadQueue : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryHome> home;
    std::unique_ptr<LocalHttpsServer> server;
    std::unique_ptr<ViewModelHarness> harness;
    TrustedHosts hosts;
    IPSWFirmware firmware;
    QByteArray body;

    QString libraryFolder() const { return home->filePath(QStringLiteral("library")); }
    QString transferFolder() const { return home->filePath(QStringLiteral("transfers")); }

    FirmwareFolderEnvironment folders() const
    {
        FirmwareFolderEnvironment environment;
        environment.customDownloadDirectory = [path = libraryFolder()] { return std::optional<QString>(path); };
        environment.hasFullDiskAccess = [] { return true; };
        environment.home = [path = home->path()] { return path; };
        return environment;
    }

    IPSWViewModel& make()
    {
        harness = std::make_unique<ViewModelHarness>();
        harness->make(std::make_shared<ScriptedStateStore>(), nullptr, [&](IPSWViewModel::Dependencies& dependencies) {
            dependencies.downloads = nullptr;
            dependencies.downloadAccessProvider = [] { return true; };
            dependencies.firmwareFolders = folders();
            dependencies.transferFolder = transferFolder();
            LiveFirmwareDownloadEngines::Options options;
            options.transport.folder = TransferFolder(transferFolder());
            options.transport.hosts = hosts;
            options.transport.tls = LocalHttpsServer::clientConfiguration();
            options.folders = folders();
            dependencies.downloadEngines = std::make_shared<LiveFirmwareDownloadEngines>(options);
        });
        return *harness->model;
    }
    DownloadQueue& queue() { return *harness->model->downloadQueue(); }
    DeviceDownloadTask task() const { return harness->model->downloadTasks().value(deviceID); }

    QStringList partials() const
    {
        return QDir(transferFolder()).entryList({QStringLiteral(".veltrane-*.partial")}, QDir::Files | QDir::Hidden);
    }
    QString writePartial(const QByteArray& bytes = QByteArray(1024, 'x')) const
    {
        const QString name = partialName();
        QFile file(QDir(transferFolder()).filePath(name));
        if (!QDir().mkpath(transferFolder()) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return name;
    }
    QByteArray resumeData(const QString& partial) const
    {
        DownloadResumeRecord record;
        record.originalURL = QUrl(firmware.url);
        record.partialName = partial;
        record.bytesOnDisk = 1024;
        return record.encode();
    }

private Q_SLOTS:
    void init()
    {
        L10n::setKeyEchoMode(true);
        home = std::make_unique<TemporaryHome>();
        QVERIFY(home->isValid());
        QVERIFY(QDir().mkpath(libraryFolder()));
        server = std::make_unique<LocalHttpsServer>();
        QVERIFY(server->start());
        hosts = {};
        hosts.firmwareDownloadHosts = {QStringLiteral("127.0.0.1")};
        hosts.port = server->port();

        const QString source = home->filePath(QStringLiteral("source.bin"));
        const std::optional<IPSWFixture> fixture = IPSWFixture::write(source, 3 * 1024 * 1024, 11);
        QVERIFY(fixture);
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        body = file.readAll();
        firmware = {};
        firmware.identifier = deviceID;
        firmware.version = QStringLiteral("17.1");
        firmware.buildid = QStringLiteral("21B80");
        firmware.sha256sum = fixture->sha256;
        firmware.filesize = fixture->size;
        firmware.url = server->url(firmwarePath).toString();
        server->on("GET", firmwarePath, [this](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(body);
            response.ranges = true;
            return response;
        });
    }
    void cleanup()
    {
        harness.reset();
        server.reset();
        home.reset();
        L10n::setKeyEchoMode(false);
    }

    // The main road: admitted, transferred, verified, committed and reported completed.
    void admissionEndsCompletedWithAVerifiedFile()
    {
        IPSWViewModel& model = make();
        queue().enqueueDownload(testDevice(deviceID, QStringLiteral("iPhone 14 Pro")), firmware);
        QTRY_VERIFY_WITH_TIMEOUT(task().state.is(DownloadState::Kind::completed), 60000);

        const QString file = task().state.url().toLocalFile();
        QCOMPARE(file, FirmwareDownloadPlan(firmware, folders(), hosts).destinationURL().toLocalFile());
        QFile committed(file);
        QVERIFY(committed.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(committed.readAll(), QCryptographicHash::Sha256).toHex(),
                 firmware.sha256sum->toLatin1());
        QCOMPARE(model.activityLog().first().kind, ActivityLogKind::success);
        QVERIFY(queue().downloadRuntime().isEmpty());
        QVERIFY(model.resumeDataStore().isEmpty());
        QTRY_VERIFY(partials().isEmpty());
    }

    // A connection dropped mid-transfer: the retry continues the partial file (Range and
    // If-Range) instead of starting over, and the file verifies; the resume data kept in
    // between is gone at the end, and so is every file of ours in the library folder.
    void aDroppedConnectionIsRetriedFromWhereItStopped()
    {
        int served = 0;
        server->on("GET", firmwarePath, [this, &served](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(body);
            response.ranges = true;
            response.withHeader("ETag", "\"v1\"");
            if (served++ == 0)
                response.dropAfter = 1024 * 1024;
            return response;
        });
        IPSWViewModel& model = make();
        queue().enqueueDownload(testDevice(deviceID, QStringLiteral("iPhone 14 Pro")), firmware);
        QTRY_VERIFY_WITH_TIMEOUT(task().state.is(DownloadState::Kind::completed), 60000);
        QCOMPARE(server->requestCount(), 2);
        QVERIFY(!server->requests().first().hasHeader("Range"));
        QCOMPARE(server->requests().last().header("Range"), QByteArrayLiteral("bytes=1048576-"));
        QCOMPARE(server->requests().last().header("If-Range"), QByteArrayLiteral("\"v1\""));
        QVERIFY(model.resumeDataStore().isEmpty());
        const QString folder = QFileInfo(task().state.url().toLocalFile()).path();
        QTRY_COMPARE(QDir(folder).entryList({QStringLiteral(".veltrane-*")}, QDir::Files | QDir::Hidden),
                     QStringList());
    }

    // A kill during an old commit left a staging file in the library folder: the next
    // download's sweep removes it, and so does the end of the first catalogue load of an
    // ordinary start that downloads nothing; a partial file a resume record names stays.
    void leftoverStagingFilesInTheLibraryGo_data()
    {
        QTest::addColumn<bool>("download");
        QTest::newRow("before a download") << true;
        QTest::newRow("after the first catalogue load") << false;
    }
    void leftoverStagingFilesInTheLibraryGo()
    {
        QFETCH(bool, download);
        IPSWViewModel& model = make();
        const QString folder =
            QFileInfo(FirmwareDownloadPlan(firmware, folders(), hosts).destinationURL().toLocalFile()).path();
        QVERIFY(QDir().mkpath(folder));
        const QString leftover =
            QStringLiteral(".veltrane-%1.partial").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        const QString recorded = partialName();
        for (const QString& name : {leftover, recorded}) {
            QFile file(QDir(folder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
            file.close();
            // Older than anything this process runs.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        }
        DownloadResumeRecord record;
        record.originalURL = server->url(QStringLiteral("/fw/other.ipsw"));
        record.partialName = recorded;
        record.folder = folder;
        QVERIFY(TransferFolder(folder).writeRecord(recorded, record.encode()));

        if (download) {
            queue().enqueueDownload(testDevice(deviceID), firmware);
            QTRY_VERIFY_WITH_TIMEOUT(task().state.is(DownloadState::Kind::completed), 60000);
        } else {
            model.replayRestoredDownloads();
            QVERIFY(model.downloadTasks().isEmpty());
        }
        const QStringList left = QDir(folder).entryList({QStringLiteral(".veltrane-*")}, QDir::Files | QDir::Hidden);
        QVERIFY(!left.contains(leftover));
        QVERIFY(left.contains(recorded));
    }

    // Nothing is swept while the model is made (another instance may be transferring); the
    // first transfer sweeps what no kept resume data names, and keeps what it names.
    void leftoverPartialFilesGoBeforeTheFirstTransfer()
    {
        const QString kept = writePartial();
        const QString leftover = writePartial();
        QVERIFY(!kept.isEmpty() && !leftover.isEmpty());
        IPSWViewModel& model = make();
        const QString other = QStringLiteral("iPad13,4");
        model.setDownloadTasks({{other, testTask(other, DownloadState::paused())}});
        model.setResumeDataStore({{other, resumeData(kept)}});
        QCOMPARE(partials().size(), 2);

        queue().enqueueDownload(testDevice(deviceID), firmware);
        QTRY_VERIFY_WITH_TIMEOUT(task().state.is(DownloadState::Kind::completed), 60000);
        QCOMPARE(partials(), QStringList{kept});
    }

    // Resume data dropped for good takes its partial file with it.
    void cancellingAPausedDownloadRemovesItsPartialFile_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("cancel") << false;
        QTest::newRow("remove") << true;
    }
    void cancellingAPausedDownloadRemovesItsPartialFile()
    {
        QFETCH(bool, remove);
        const QString partial = writePartial();
        IPSWViewModel& model = make();
        DeviceDownloadTask paused = testTask(deviceID, DownloadState::paused());
        paused.firmware = firmware;
        model.setDownloadTasks({{deviceID, paused}});
        model.setResumeDataStore({{deviceID, resumeData(partial)}});

        if (remove)
            queue().removeDownload(QStringLiteral("Phone"), deviceID, true);
        else
            queue().cancelDownload(QStringLiteral("Phone"), deviceID, true);
        QVERIFY(model.resumeDataStore().isEmpty());
        QVERIFY(partials().isEmpty());
        QCOMPARE(model.downloadTasks().contains(deviceID), !remove);
    }

    // The model makes no engines of its own: its queue without a factory or engines is
    // refused when the model is made, and nothing is asked of any host.
    void aQueueWithoutEnginesIsRefused()
    {
        harness = std::make_unique<ViewModelHarness>();
        IPSWViewModel::Dependencies dependencies = modelDependencies(std::make_shared<ScriptedStateStore>());
        dependencies.scheduler = harness->scheduler;
        dependencies.firmwareFolders = folders();
        dependencies.transferFolder = transferFolder();
        bool refused = false;
        try {
            IPSWViewModel model(*harness->settings, std::move(dependencies));
        } catch (const std::invalid_argument&) {
            refused = true;
        }
        QVERIFY(refused);
        QCOMPARE(server->requestCount(), 0);
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestLiveDownloadQueue)
#include "tst_livedownloadqueue.moc"

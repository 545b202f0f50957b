// The download queue with the live engines: an admission taken to a verified file over the
// local HTTPS server, the partial files of dropped resume data, the sweep of leftovers
// before the first transfer, a download folder changed while a transfer was interrupted,
// what the log says of resumed and failed attempts, and the engines the model makes by
// itself.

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
    // The download folder the settings name now.
    QString customFolder;
    // Transfers that receive nothing for this long fail as stalled.
    std::chrono::milliseconds idleLimit{std::chrono::seconds(60)};
    QString transferFolder() const { return home->filePath(QStringLiteral("transfers")); }

    FirmwareFolderEnvironment folders() const
    {
        FirmwareFolderEnvironment environment;
        environment.customDownloadDirectory = [path = customFolder] { return std::optional<QString>(path); };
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
            // Retries start at once.
            dependencies.retrySleeper = [](double, Async::CancellationToken) -> QCoro::Task<void> { co_return; };
            dependencies.firmwareFolders = folders();
            dependencies.transferFolder = transferFolder();
            LiveFirmwareDownloadEngines::Options options;
            options.transport.folder = TransferFolder(transferFolder());
            options.transport.hosts = hosts;
            options.transport.tls = LocalHttpsServer::clientConfiguration();
            options.transport.idleLimit = idleLimit;
            options.transport.checkpointInterval = std::chrono::milliseconds(100);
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
    // Where the file of `firmware` goes with the download folder named now.
    QString destinationFolder() const
    {
        return QFileInfo(FirmwareDownloadPlan(firmware, folders(), hosts).destinationURL().toLocalFile()).path();
    }
    static QStringList ours(const QString& folder)
    {
        return QDir(folder).entryList({QStringLiteral(".veltrane-*")}, QDir::Files | QDir::Hidden);
    }
    int logged(const QString& message) const
    {
        int count = 0;
        for (const ActivityLogEntry& entry : harness->model->activityLog())
            count += entry.message == message ? 1 : 0;
        return count;
    }
    static QByteArray sha256(const QByteArray& bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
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
        customFolder = libraryFolder();
        idleLimit = std::chrono::seconds(60);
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
            QStringLiteral(".veltrane-%1.partial").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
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

    // The download folder was changed while a transfer stood interrupted (the process was
    // killed): the next start continues the partial file where it is, asking only for the
    // bytes after the last checkpoint, and the commit copies the finished file into the new
    // folder. The sweep before it looks at the old folder too (a resume record names it), and
    // afterwards nothing of ours is left there.
    void aChangedDownloadFolderContinuesThePartialFileWhereItIs()
    {
#ifdef NDEBUG
        // The optimised build's writer keeps the stalled bytes until the transfer reaches its
        // idle limit, and the queue's own retry then continues it before this fixture can stop
        // it at a checkpoint; the restart journey covers the changed folder in that build.
        QSKIP("needs a transfer that stands at a checkpoint while it stalls");
#endif
        const qsizetype half = body.size() / 2;
        server->on("GET", firmwarePath, [this, half](const LocalHttpsServer::Request& request) {
            LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(body);
            response.ranges = true;
            response.withHeader("ETag", "\"v1\"");
            if (!request.hasHeader("Range"))
                response.stallAfter = half;
            return response;
        });
        IPSWViewModel& first = make();
        const QString oldFolder = destinationFolder();
        queue().enqueueDownload(testDevice(deviceID, QStringLiteral("iPhone 14 Pro")), firmware);
        const auto halfOnDisk = [&] {
            const QStringList names = ours(oldFolder).filter(QStringLiteral(".partial"));
            // Written as far as the last checkpoint: the writer may still hold the rest.
            return first.resumeDataStore().contains(deviceID) && names.size() == 1
                && QFileInfo(QDir(oldFolder).filePath(names.first())).size() > 0;
        };
        // The optimised build's writer may hold the bytes until the stalled transfer reaches
        // its idle limit (60 s) and hands its resume data over.
        QTRY_VERIFY_WITH_TIMEOUT(halfOnDisk(), 90000);
        // What the state file holds at the kill, then the kill: the partial file and its
        // record stay in the old folder.
        const QByteArray kept = first.resumeDataStore().value(deviceID);
        const std::optional<DownloadResumeRecord> checkpoint = DownloadResumeRecord::decode(kept);
        QVERIFY(checkpoint && checkpoint->bytesOnDisk > 0);
        QCOMPARE(QDir::cleanPath(checkpoint->folder), oldFolder);
        harness.reset();
        QVERIFY(QFile::exists(QDir(oldFolder).filePath(checkpoint->partialName)));

        customFolder = home->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(customFolder));
        const QString newFolder = destinationFolder();
        QVERIFY(newFolder != oldFolder);
        IPSWViewModel& second = make();
        DeviceDownloadTask paused = testTask(deviceID, DownloadState::paused());
        paused.firmware = firmware;
        second.setDownloadTasks({{deviceID, paused}});
        second.setResumeDataStore({{deviceID, kept}});
        server->clearRequests();
        queue().resumeDownload(testDevice(deviceID, QStringLiteral("iPhone 14 Pro")));
        QTRY_VERIFY_WITH_TIMEOUT(task().state.is(DownloadState::Kind::completed), 60000);

        // Every request of the new start continues the file: none asks for it from byte 0.
        QVERIFY(server->requestCount() >= 1);
        for (const LocalHttpsServer::Request& request : server->requests()) {
            QVERIFY(request.header("Range").startsWith("bytes="));
            QVERIFY(!request.header("Range").startsWith("bytes=0-"));
            QCOMPARE(request.header("If-Range"), QByteArrayLiteral("\"v1\""));
        }
        const QString file = task().state.url().toLocalFile();
        QCOMPARE(QFileInfo(file).path(), newFolder);
        QFile committed(file);
        QVERIFY(committed.open(QIODevice::ReadOnly));
        QCOMPARE(sha256(committed.readAll()), firmware.sha256sum->toLatin1());
        QCOMPARE(logged(L10n::tr(QStringLiteral("activity.download_resuming"))), 1);
        QCOMPARE(logged(L10n::tr(QStringLiteral("activity.download_restarting"))), 0);
        QVERIFY(second.resumeDataStore().isEmpty());
        // The continued partial file and its record are gone from the old folder.
        QTRY_VERIFY(!ours(oldFolder).contains(checkpoint->partialName));
        QCOMPARE(ours(oldFolder).filter(checkpoint->partialName.section(QLatin1Char('.'), 1, 1)), QStringList());
        QTRY_COMPARE(ours(newFolder), QStringList());
    }

    // What the log says of an attempt: a retry the server continues (206) resumes, one it
    // answers whole (the file changed) starts over and says so; failures that end the
    // download read as sentences, a stall as a stall.
    void theLogSaysWhatHappened_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<bool>("completes");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("unsaid");
        const QString resuming = QStringLiteral("activity.download_resuming");
        const QString restarting = QStringLiteral("activity.download_restarting");
        QTest::newRow("continued with 206") << QStringLiteral("drop once") << true << resuming << restarting;
        QTest::newRow("changed on the server")
            << QStringLiteral("drop once, then changed") << true << restarting << resuming;
        QTest::newRow("stalled") << QStringLiteral("stall") << false << QStringLiteral("download.error.stalled 1")
                                 << QStringLiteral("URL loading error");
        QTest::newRow("connection lost") << QStringLiteral("drop") << false
                                         << QStringLiteral("download.error.connection_lost")
                                         << QStringLiteral("URL loading error");
    }
    void theLogSaysWhatHappened()
    {
        QFETCH(QString, answers);
        QFETCH(bool, completes);
        QFETCH(QString, said);
        QFETCH(QString, unsaid);
        idleLimit = std::chrono::seconds(1);
        int served = 0;
        server->on("GET", firmwarePath, [this, answers, &served](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(body);
            response.ranges = true;
            response.withHeader("ETag", served > 0 && answers.endsWith(QLatin1String("changed")) ? "\"v2\"" : "\"v1\"");
            const bool first = served++ == 0;
            if (answers == QLatin1String("stall"))
                response.stallAfter = 512 * 1024;
            else if (answers == QLatin1String("drop") || first)
                response.dropAfter = 512 * 1024;
            return response;
        });
        IPSWViewModel& model = make();
        queue().enqueueDownload(testDevice(deviceID, QStringLiteral("iPhone 14 Pro")), firmware);
        QTRY_VERIFY_WITH_TIMEOUT(
            task().state.is(completes ? DownloadState::Kind::completed : DownloadState::Kind::failed), 60000);
        const QString message = L10n::tr(said);
        QVERIFY2(logged(message) >= 1, qPrintable(message));
        for (const ActivityLogEntry& entry : model.activityLog())
            QVERIFY2(!entry.message.startsWith(unsaid), qPrintable(entry.message));
        if (!completes) {
            QCOMPARE(task().lastErrorDescription, std::optional<QString>(message));
            QCOMPARE(served, int(DownloadQueue::maxDownloadAttempts));
        }
    }

    // A file whose digest does not match after a complete transfer is fetched once more from
    // its first byte (no range: the bytes on disk are not to be trusted); a second mismatch
    // ends the download with the catalogue's checksum and the file's in its text.
    void aDigestMismatchIsRetriedOnceFromTheFirstByte_data()
    {
        QTest::addColumn<int>("corruptAnswers");
        QTest::newRow("corrupt once, then right") << 1;
        QTest::newRow("corrupt twice") << 2;
    }
    void aDigestMismatchIsRetriedOnceFromTheFirstByte()
    {
        QFETCH(int, corruptAnswers);
        QByteArray corrupt = body;
        corrupt[body.size() - 10] = char(~corrupt.at(body.size() - 10));
        int served = 0;
        server->on("GET", firmwarePath, [&](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response =
                LocalHttpsServer::Response::ok(served++ < corruptAnswers ? corrupt : body);
            response.ranges = true;
            response.withHeader("ETag", "\"v1\"");
            return response;
        });
        IPSWViewModel& model = make();
        queue().enqueueDownload(testDevice(deviceID, QStringLiteral("iPhone 14 Pro")), firmware);
        const bool completes = corruptAnswers == 1;
        QTRY_VERIFY_WITH_TIMEOUT(
            task().state.is(completes ? DownloadState::Kind::completed : DownloadState::Kind::failed), 60000);
        QCOMPARE(server->requestCount(), 2);
        for (const LocalHttpsServer::Request& request : server->requests())
            QVERIFY(!request.hasHeader("Range"));
        const QString expected = *firmware.sha256sum;
        const QString once =
            L10n::tr(QStringLiteral("error.checksum_mismatch %@ %@"), expected, QString::fromLatin1(sha256(corrupt)));
        QCOMPARE(logged(L10n::tr(QStringLiteral("activity.download_retry %lld %lld %lld %@"), qint64(2),
                                 qint64(DownloadQueue::maxDownloadAttempts), qint64(4), once)),
                 1);
        const QString destination = FirmwareDownloadPlan(firmware, folders(), hosts).destinationURL().toLocalFile();
        if (completes) {
            QFile committed(destination);
            QVERIFY(committed.open(QIODevice::ReadOnly));
            QCOMPARE(sha256(committed.readAll()), firmware.sha256sum->toLatin1());
        } else {
            const QString twice = L10n::tr(QStringLiteral("download.error.checksum_mismatch_again %@ %@"), expected,
                                           QString::fromLatin1(sha256(corrupt)));
            QCOMPARE(task().lastErrorDescription, std::optional<QString>(twice));
            QCOMPARE(logged(twice), 1);
            QVERIFY(!QFile::exists(destination));
        }
        QVERIFY(model.resumeDataStore().isEmpty());
        QTRY_COMPARE(ours(QFileInfo(destination).path()), QStringList());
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

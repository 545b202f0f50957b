#include "Downloads/DownloadResumeRecord.h"
#include "Downloads/FirmwareDownloadLifecycleError.h"
#include "Downloads/FirmwareDownloadPlan.h"
#include "Downloads/FirmwareFetcher.h"
#include "Downloads/LiveDownloadTransport.h"
#include "Model/IPSWError.h"
#include "Model/IPSWFirmware.h"
#include "Net/URLLoadingError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/ManualClock.h"
#include "Support/Fixtures/IPSWFixture.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using Kind = FirmwareDownloadPauseResult::Kind;

namespace {

const QString firmwarePath = QStringLiteral("/fw/iPad_17.1_21B80_Restore.ipsw");
constexpr qint64 largeSize = 64 * 1024 * 1024;
constexpr qint64 smallSize = 2 * 1024 * 1024;
const QByteArray etag = QByteArrayLiteral("\"firmware-v1\"");

} // namespace

// The engine with its live transport against the local HTTPS server: the whole road of one
// file, pause and resume with Range and If-Range, resume data as outside input, and the
// refusals (untrusted redirect, HTTP errors, interruptions during verification).
class tst_LiveDownload : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<LocalHttpsServer> m_server;
    std::unique_ptr<LiveDownloadTransport> m_transport;
    std::unique_ptr<FirmwareFetcher> m_engine;
    Async::ManualClock m_clock;
    RecordingProblemReporting m_problems;
    TrustedHosts m_hosts;
    IPSWFirmware m_firmware;
    QByteArray m_body;
    QList<FirmwareDownloadEvent> m_events;
    bool m_eventsOnMainThread = true;
    std::function<void(const FirmwareDownloadEvent&)> m_onEvent;

    FirmwareFolderEnvironment environment() const
    {
        FirmwareFolderEnvironment environment;
        const QString custom = m_home->filePath(QStringLiteral("custom"));
        environment.customDownloadDirectory = [custom] { return std::optional<QString>(custom); };
        environment.hasFullDiskAccess = [] { return true; };
        environment.home = [] { return qEnvironmentVariable("HOME"); };
        return environment;
    }

    QString transferFolder() const { return m_home->filePath(QStringLiteral("transfers")); }

    void makeFirmware(qint64 size)
    {
        const QString source = m_home->filePath(QStringLiteral("source.bin"));
        const std::optional<IPSWFixture> fixture = IPSWFixture::write(source, size, 7);
        QVERIFY(fixture);
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_body = file.readAll();
        m_firmware = {};
        m_firmware.identifier = QStringLiteral("iPad13,4");
        m_firmware.version = QStringLiteral("17.1");
        m_firmware.buildid = QStringLiteral("21B80");
        m_firmware.sha256sum = fixture->sha256;
        m_firmware.filesize = fixture->size;
        m_firmware.url = m_server->url(firmwarePath).toString();
    }

    LocalHttpsServer::Response whole() const
    {
        LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(m_body);
        response.ranges = true;
        response.withHeader("ETag", etag);
        return response;
    }

    std::shared_ptr<TaskOutcome<QUrl>> start(std::optional<QByteArray> resumeData = std::nullopt)
    {
        return track(m_engine->run(m_firmware, std::move(resumeData), [this](const FirmwareDownloadEvent& event) {
            if (QThread::currentThread() != qApp->thread())
                m_eventsOnMainThread = false;
            m_events.append(event);
            if (m_onEvent)
                m_onEvent(event);
        }));
    }

    QString destination() const
    {
        return FirmwareDownloadPlan(m_firmware, environment(), m_hosts).destinationURL().toLocalFile();
    }

    // Transfers write straight into the destination folder.
    QString partialFolder() const { return QFileInfo(destination()).path(); }

    QStringList partials() const
    {
        return QDir(partialFolder()).entryList({QStringLiteral(".veltrane-*.partial")}, QDir::Files | QDir::Hidden);
    }

    QStringList records() const
    {
        return QDir(partialFolder()).entryList({QStringLiteral(".veltrane-*.resume")}, QDir::Files | QDir::Hidden);
    }

    static qint64 fileSize(const QString& path) { return QFileInfo(path).size(); }

    QByteArray committedDigest() const
    {
        QFile file(destination());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        return hash.result().toHex();
    }

    // Runs until the first half is on disk (the server stalls there), then pauses.
    QByteArray pauseAtHalf()
    {
        const qint64 half = m_body.size() / 2;
        m_server->on("GET", firmwarePath, [this, half](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = whole();
            response.stallAfter = half;
            return response;
        });
        auto outcome = start();
        const auto halfOnDisk = [this, half] {
            const QStringList names = partials();
            return names.size() == 1 && fileSize(QDir(partialFolder()).filePath(names.first())) == half;
        };
        if (!QTest::qWaitFor(halfOnDisk, 30000))
            return {};
        auto paused = track(m_engine->pause());
        if (!QTest::qWaitFor([&] { return paused->finished() && outcome->finished(); }, 10000))
            return {};
        if (paused->value->kind != Kind::paused || !paused->value->resumeData
            || !outcome->errorAs<Async::CancellationError>())
            return {};
        return *paused->value->resumeData;
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("custom"))));
        m_server = std::make_unique<LocalHttpsServer>();
        QVERIFY(m_server->start());
        m_hosts = {};
        m_hosts.firmwareDownloadHosts = {QStringLiteral("127.0.0.1")};
        m_hosts.port = m_server->port();
        LiveDownloadTransport::Options options;
        options.folder = TransferFolder(transferFolder());
        options.hosts = m_hosts;
        options.tls = LocalHttpsServer::clientConfiguration();
        m_transport = std::make_unique<LiveDownloadTransport>(options);
        m_engine = std::make_unique<FirmwareFetcher>(*m_transport, environment(), m_problems, m_clock,
                                                     FirmwareFileOperations::live(), m_hosts);
        m_events.clear();
        m_eventsOnMainThread = true;
        m_onEvent = nullptr;
        makeFirmware(smallSize);
    }

    void cleanup()
    {
        m_engine.reset();
        m_transport.reset();
        m_server.reset();
        m_home.reset();
    }

    // A large file streams to a partial file and is committed verified: progress events
    // (on the main thread), the one at 100%, then verifying, then the result; the partial
    // file is gone afterwards and the transfer's thread has ended.
    void largeDownloadCommitsVerifiedFile()
    {
        makeFirmware(largeSize);
        m_server->on("GET", firmwarePath, [this](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = whole();
            response.chunkSize = 4 * 1024 * 1024;
            return response;
        });
        auto outcome = start();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished(), 120000);
        QVERIFY(!outcome->error);
        QCOMPARE(outcome->value->toLocalFile(), destination());
        QCOMPARE(committedDigest(), m_firmware.sha256sum->toLatin1());

        QVERIFY(m_eventsOnMainThread);
        // The file came from its first byte, which the first event says.
        QCOMPARE(m_events.first(), FirmwareDownloadEvent::began(0));
        m_events.removeFirst();
        // A slow machine may have seen a checkpoint or two on the way.
        m_events.removeIf([](const FirmwareDownloadEvent& event) { return event.resumeData() != nullptr; });
        QVERIFY(m_events.size() >= 2);
        QVERIFY(m_events.last().isVerifying());
        const DownloadProgressDetails* final = m_events[m_events.size() - 2].progressDetails();
        QVERIFY(final);
        QCOMPARE(final->fractionCompleted, 1.0);
        QCOMPARE(final->bytesWritten, largeSize);
        QCOMPARE(final->totalBytesExpected, largeSize);
        for (qsizetype i = 0; i + 1 < m_events.size(); ++i)
            QVERIFY(m_events[i].progressDetails());
        // The clock did not move: only the first event and the one at 100% got through.
        QVERIFY(m_events.size() <= 3);
        QCOMPARE(m_events.first().progressDetails()->bytesPerSecond, 0.0);

        QCOMPARE(m_server->requestCount(), qsizetype(1));
        QVERIFY(!m_server->requests().first().hasHeader("Range"));
        QTRY_VERIFY(partials().isEmpty());
        QTRY_COMPARE(m_transport->runningThreadCount(), 0);
        QCOMPARE(m_engine->phase(), FirmwareFetcher::Phase::idle);
    }

    // Paused at half: the resume data names the partial file holding exactly that half; the
    // resumed request asks for the rest with If-Range, and only the rest is sent again.
    void pauseAtHalfAndResume()
    {
        const QByteArray resumeData = pauseAtHalf();
        QVERIFY(!resumeData.isEmpty());
        const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::decode(resumeData);
        QVERIFY(record);
        const qint64 half = m_body.size() / 2;
        QCOMPARE(record->bytesOnDisk, half);
        QCOMPARE(record->validator, etag);
        QCOMPARE(record->originalURL, QUrl(m_firmware.url));
        QCOMPARE(partials(), QStringList{record->partialName});

        m_server->on("GET", firmwarePath, [this](const LocalHttpsServer::Request&) { return whole(); });
        m_server->clearRequests();
        m_events.clear();
        auto outcome = start(resumeData);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished(), 30000);
        QVERIFY(!outcome->error);
        QCOMPARE(committedDigest(), m_firmware.sha256sum->toLatin1());
        QCOMPARE(m_server->requestCount(), qsizetype(1));
        const LocalHttpsServer::Request request = m_server->requests().first();
        QCOMPARE(request.header("Range"), "bytes=" + QByteArray::number(half) + "-");
        QCOMPARE(request.header("If-Range"), etag);
        // The resumed transfer says where the server continued it; its first progress
        // reports no rate and counts the whole file.
        QCOMPARE(m_events.first(), FirmwareDownloadEvent::began(half));
        QVERIFY(m_events.size() > 1 && m_events.at(1).progressDetails());
        QCOMPARE(m_events.at(1).progressDetails()->bytesPerSecond, 0.0);
        QCOMPARE(m_events.at(1).progressDetails()->totalBytesExpected, qint64(m_body.size()));
        QTRY_VERIFY(partials().isEmpty());
    }

    // The file changed on the server (If-Range no longer matches, 200), or the server
    // answers the range with another range: the partial file is started over from zero.
    void resumeStartsOverWhenTheServerDoesNotContinue_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("requests");
        QTest::newRow("changed file, 200") << QStringLiteral("changed") << 1;
        QTest::newRow("other Content-Range") << QStringLiteral("wrong range") << 2;
        QTest::newRow("416") << QStringLiteral("416") << 2;
    }

    void resumeStartsOverWhenTheServerDoesNotContinue()
    {
        QFETCH(QString, answer);
        QFETCH(int, requests);
        const QByteArray resumeData = pauseAtHalf();
        QVERIFY(!resumeData.isEmpty());
        m_server->on("GET", firmwarePath, [this, answer](const LocalHttpsServer::Request& request) {
            LocalHttpsServer::Response response = whole();
            if (!request.hasHeader("Range"))
                return response;
            if (answer == QLatin1String("changed")) {
                response.headers.clear();
                response.withHeader("ETag", "\"firmware-v2\"");
            } else if (answer == QLatin1String("wrong range")) {
                response = LocalHttpsServer::Response::ok(m_body.mid(100));
                response.status = 206;
                response.withHeader("Content-Range",
                                    "bytes 100-" + QByteArray::number(m_body.size() - 1) + "/"
                                        + QByteArray::number(m_body.size()));
            } else {
                response = LocalHttpsServer::Response::text(416);
            }
            return response;
        });
        m_server->clearRequests();
        m_events.clear();
        auto outcome = start(resumeData);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished(), 30000);
        QVERIFY(!outcome->error);
        QCOMPARE(committedDigest(), m_firmware.sha256sum->toLatin1());
        // Started over, which the engine says once: from the first byte.
        QCOMPARE(m_events.count(FirmwareDownloadEvent::began(0)), qsizetype(1));
        QCOMPARE(m_server->requestCount(), qsizetype(requests));
        QVERIFY(m_server->requests().first().hasHeader("Range"));
        QVERIFY(!m_server->requests().last().hasHeader("Range") || answer == QLatin1String("changed"));
    }

    // Resume data that is foreign, untrusted or points outside the transfer folder is not
    // followed: the request carries no Range and the file comes whole.
    void unusableResumeDataStartsFromZero_data()
    {
        QTest::addColumn<QString>("flaw");
        QTest::newRow("other file on the host") << QStringLiteral("foreign");
        QTest::newRow("untrusted host") << QStringLiteral("untrusted");
        QTest::newRow("partial file is a link") << QStringLiteral("link");
        QTest::newRow("partial file missing") << QStringLiteral("missing");
        // Nothing to follow in the data, but the record written beside the partial file at
        // the pause is ours and still continues it.
        QTest::newRow("not a record, the partial's own record continues") << QStringLiteral("garbage");
    }

    void unusableResumeDataStartsFromZero()
    {
        QFETCH(QString, flaw);
        const QByteArray resumeData = pauseAtHalf();
        QVERIFY(!resumeData.isEmpty());
        DownloadResumeRecord record = *DownloadResumeRecord::decode(resumeData);
        const QString partialPath = QDir(partialFolder()).filePath(record.partialName);
        QByteArray data;
        if (flaw == QLatin1String("foreign")) {
            record.originalURL = m_server->url(QStringLiteral("/fw/Other_17.1_21B80_Restore.ipsw"));
            data = record.encode();
        } else if (flaw == QLatin1String("untrusted")) {
            record.originalURL = QUrl(QStringLiteral("https://localhost:%1%2").arg(m_server->port()).arg(firmwarePath));
            data = record.encode();
        } else if (flaw == QLatin1String("link")) {
            // A link to a file elsewhere that holds the first half too.
            const QString outside = m_home->filePath(QStringLiteral("outside.bin"));
            QVERIFY(QFile::rename(partialPath, outside));
            QVERIFY(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(partialPath).constData()) == 0);
            data = record.encode();
        } else if (flaw == QLatin1String("missing")) {
            QVERIFY(QFile::remove(partialPath));
            data = record.encode();
        } else {
            data = QByteArrayLiteral("{\"format\":1}");
        }
        m_server->on("GET", firmwarePath, [this](const LocalHttpsServer::Request&) { return whole(); });
        m_server->clearRequests();
        auto outcome = start(data);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished(), 30000);
        QVERIFY(!outcome->error);
        QCOMPARE(committedDigest(), m_firmware.sha256sum->toLatin1());
        QCOMPARE(m_server->requestCount(), qsizetype(1));
        QCOMPARE(m_server->requests().first().hasHeader("Range"), flaw == QLatin1String("garbage"));
        if (flaw == QLatin1String("link"))
            QCOMPARE(fileSize(m_home->filePath(QStringLiteral("outside.bin"))), qint64(m_body.size() / 2));
    }

    // A redirect that leaves the trusted hosts is not followed, and error statuses fail the
    // operation; neither gets as far as verifying.
    void refusedAnswersFailWithTheirStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("untrusted 302") << 302;
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }

    void refusedAnswersFailWithTheirStatus()
    {
        QFETCH(int, status);
        const QByteArray elsewhere =
            QStringLiteral("https://localhost:%1%2").arg(m_server->port()).arg(firmwarePath).toUtf8();
        m_server->on("GET", firmwarePath, [status, elsewhere](const LocalHttpsServer::Request&) {
            if (status == 302)
                return LocalHttpsServer::Response::redirect(302, elsewhere);
            return LocalHttpsServer::Response::text(status, "no");
        });
        auto outcome = start();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished(), 30000);
        const std::optional<IPSWError> error = outcome->errorAs<IPSWError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), IPSWError::Kind::httpError);
        QVERIFY(error->httpError());
        QCOMPARE(error->httpError()->statusCode, qint64(status));
        for (const FirmwareDownloadEvent& event : m_events)
            QVERIFY(!event.isVerifying());
        QCOMPARE(m_server->requestCount(), qsizetype(1));
        QVERIFY(!QFile::exists(destination()));
        QTRY_VERIFY(partials().isEmpty());
    }

    // While the file is verified: pause answers nonInterruptible, cancel false, a second
    // run operationAlreadyActive; two pauses waiting when the file arrives get `finished`,
    // and the download completes.
    void verificationCannotBeInterrupted()
    {
        m_server->on("GET", firmwarePath, [this](const LocalHttpsServer::Request&) { return whole(); });
        std::shared_ptr<TaskOutcome<FirmwareDownloadPauseResult>> refused;
        std::shared_ptr<TaskOutcome<QUrl>> second;
        bool cancelAnswer = true;
        m_onEvent = [&](const FirmwareDownloadEvent& event) {
            if (!event.isVerifying())
                return;
            refused = track(m_engine->pause());
            cancelAnswer = m_engine->cancel(*m_engine->operationID());
            second = track(m_engine->run(m_firmware, std::nullopt, [](const FirmwareDownloadEvent&) {}));
        };
        auto outcome = start();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished(), 30000);
        QVERIFY(!outcome->error);
        QVERIFY(refused && second);
        QTRY_VERIFY(refused->finished() && second->finished());
        QCOMPARE(*refused->value, FirmwareDownloadPauseResult::of(Kind::nonInterruptible));
        QVERIFY(!cancelAnswer);
        QVERIFY(second->errorAs<FirmwareDownloadLifecycleError>());
        QCOMPARE(committedDigest(), m_firmware.sha256sum->toLatin1());
    }

    // Two pauses during one transfer get the same resume data, in the order they came.
    void twoPausesGetTheSameAnswerInOrder()
    {
        m_server->on("GET", firmwarePath, [this](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = whole();
            response.stallAfter = 1000;
            return response;
        });
        auto outcome = start();
        QTRY_VERIFY(partials().size() == 1 && fileSize(QDir(partialFolder()).filePath(partials().first())) == 1000);
        auto first = track(m_engine->pause());
        auto second = track(m_engine->pause());
        QTRY_VERIFY(first->finished() && second->finished() && outcome->finished());
        QCOMPARE(first->value->kind, Kind::paused);
        QVERIFY(first->value->resumeData);
        QCOMPARE(*first->value, *second->value);
        QVERIFY(outcome->errorAs<Async::CancellationError>());
        QCOMPARE(m_engine->phase(), FirmwareFetcher::Phase::idle);
    }

    // A verified file already at its place is returned without a request.
    void verifiedFileInPlaceNeedsNoRequest()
    {
        QVERIFY(QDir().mkpath(QFileInfo(destination()).path()));
        QFile file(destination());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(m_body), qint64(m_body.size()));
        file.close();
        auto outcome = start();
        QTRY_VERIFY(outcome->finished());
        QVERIFY(!outcome->error);
        QCOMPARE(m_server->requestCount(), qsizetype(0));
        QVERIFY(m_events.isEmpty());
    }

    // Cancelling a running transfer stops it and leaves no partial file behind.
    void cancelRemovesThePartialFile()
    {
        m_server->on("GET", firmwarePath, [this](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = whole();
            response.stallAfter = 4096;
            return response;
        });
        auto outcome = start();
        QTRY_VERIFY(partials().size() == 1 && fileSize(QDir(partialFolder()).filePath(partials().first())) == 4096);
        QVERIFY(m_engine->cancel(*m_engine->operationID()));
        QTRY_VERIFY(outcome->finished());
        QVERIFY(outcome->errorAs<Async::CancellationError>());
        QTRY_VERIFY(partials().isEmpty());
        QTRY_COMPARE(m_transport->runningThreadCount(), 0);
    }

    // The sweep of the transfer folder removes partial files that neither kept resume data
    // nor a record beside them names, and records whose partial file is gone; dropping
    // resume data removes its partial file and its record.
    void partialFilesFollowTheKeptResumeData()
    {
        const TransferFolder folder(transferFolder());
        const TransferFolder::Partial kept = folder.createPartial();
        const TransferFolder::Partial recorded = folder.createPartial();
        const QString orphan = folder.createPartial().name;
        DownloadResumeRecord record;
        record.originalURL = QUrl(m_firmware.url);
        record.partialName = kept.name;
        const QByteArray keptData = record.encode();
        record.partialName = recorded.name;
        QVERIFY(folder.writeRecord(recorded.name, record.encode()));
        // A record whose partial file is gone.
        const QString gone = QStringLiteral(".veltrane-00000000-0000-0000-0000-000000000000.partial");
        QVERIFY(folder.writeRecord(gone, record.encode()));

        QCOMPARE(m_transport->discardUnreferencedResumeData({keptData}), 1);
        const QStringList left = QDir(transferFolder()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY(left.contains(kept.name));
        QVERIFY(left.contains(recorded.name));
        QVERIFY(left.contains(TransferFolder::recordNameFor(recorded.name)));
        QVERIFY(!left.contains(orphan));
        QVERIFY(!left.contains(TransferFolder::recordNameFor(gone)));

        m_transport->discardResumeData(keptData);
        record.partialName = recorded.name;
        m_transport->discardResumeData(record.encode());
        QVERIFY(QDir(transferFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // A connection dropped after 10 MiB: the run fails with the lost connection, but the
    // partial file stays with its record beside it, and the resume data reaches the handler
    // before the error. The next run asks for the rest with Range and If-Range, and only the
    // rest comes; the file verifies and nothing of ours is left in the folder.
    void droppedConnectionResumesWithRange()
    {
        makeFirmware(16 * 1024 * 1024);
        const qint64 cut = 10 * 1024 * 1024;
        int served = 0;
        m_server->on("GET", firmwarePath, [this, cut, &served](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = whole();
            if (served++ == 0)
                response.dropAfter = cut;
            return response;
        });
        auto outcome = start();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished(), 60000);
        const std::optional<URLLoadingError> error = outcome->errorAs<URLLoadingError>();
        QVERIFY(error);
        QCOMPARE(error->code(), URLLoadingError::Code::networkConnectionLost);
        QVERIFY(!m_events.isEmpty() && m_events.last().resumeData());
        const QByteArray resumeData = *m_events.last().resumeData();
        const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::decode(resumeData);
        QVERIFY(record);
        QCOMPARE(record->bytesOnDisk, cut);
        QCOMPARE(record->validator, etag);
        QCOMPARE(QDir::cleanPath(record->folder), partialFolder());
        QCOMPARE(partials(), QStringList{record->partialName});
        QCOMPARE(records(), QStringList{TransferFolder::recordNameFor(record->partialName)});
        QCOMPARE(fileSize(QDir(partialFolder()).filePath(record->partialName)), cut);

        m_server->clearRequests();
        m_events.clear();
        auto resumed = start(resumeData);
        QTRY_VERIFY_WITH_TIMEOUT(resumed->finished(), 60000);
        QVERIFY(!resumed->error);
        QCOMPARE(committedDigest(), m_firmware.sha256sum->toLatin1());
        QCOMPARE(m_server->requestCount(), qsizetype(1));
        QCOMPARE(m_server->requests().first().header("Range"), QByteArrayLiteral("bytes=10485760-"));
        QCOMPARE(m_server->requests().first().header("If-Range"), etag);
        QTRY_VERIFY(partials().isEmpty());
        QVERIFY(records().isEmpty());
        // The committed file has the ordinary mode of a new file (0666 less the umask).
        const mode_t mask = ::umask(022);
        ::umask(mask);
        struct stat status{};
        QCOMPARE(::stat(QFile::encodeName(destination()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0666 & ~mask));
    }

    // A new transport (the next process after a crash, with no saved state) continues the
    // partial file its record beside it describes; a record of another address is left.
    void recordedPartialIsContinuedWithoutResumeData()
    {
        const QByteArray resumeData = pauseAtHalf();
        QVERIFY(!resumeData.isEmpty());
        const DownloadResumeRecord record = *DownloadResumeRecord::decode(resumeData);
        QVERIFY(TransferFolder(partialFolder()).writeRecord(record.partialName, resumeData));
        m_engine.reset();
        m_transport.reset();
        LiveDownloadTransport::Options options;
        options.folder = TransferFolder(transferFolder());
        options.hosts = m_hosts;
        options.tls = LocalHttpsServer::clientConfiguration();
        m_transport = std::make_unique<LiveDownloadTransport>(options);
        m_engine = std::make_unique<FirmwareFetcher>(*m_transport, environment(), m_problems, m_clock,
                                                     FirmwareFileOperations::live(), m_hosts);

        m_server->on("GET", firmwarePath, [this](const LocalHttpsServer::Request&) { return whole(); });
        m_server->clearRequests();
        auto outcome = start();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished(), 30000);
        QVERIFY(!outcome->error);
        QCOMPARE(committedDigest(), m_firmware.sha256sum->toLatin1());
        QCOMPARE(m_server->requests().first().header("Range"), "bytes=" + QByteArray::number(m_body.size() / 2) + "-");
        QTRY_VERIFY(partials().isEmpty());
        QVERIFY(records().isEmpty());
    }

    // Bytes flipped in the partial file while it waited are caught: the part already on
    // disk is hashed before the rest is appended, so the digest no longer matches and
    // nothing is committed.
    void flippedBytesInThePartialFileAreRefused()
    {
        const QByteArray resumeData = pauseAtHalf();
        QVERIFY(!resumeData.isEmpty());
        const DownloadResumeRecord record = *DownloadResumeRecord::decode(resumeData);
        QFile partial(QDir(partialFolder()).filePath(record.partialName));
        QVERIFY(partial.open(QIODevice::ReadWrite));
        QVERIFY(partial.seek(4096));
        QVERIFY(partial.putChar(char(~m_body.at(4096))));
        partial.close();
        m_server->on("GET", firmwarePath, [this](const LocalHttpsServer::Request&) { return whole(); });
        auto outcome = start(resumeData);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished(), 30000);
        const std::optional<IPSWError> error = outcome->errorAs<IPSWError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), IPSWError::Kind::checksumMismatch);
        QVERIFY(!QFile::exists(destination()));
        QTRY_VERIFY(partials().isEmpty());
    }
};

VELTRANE_GUILESS_TEST_MAIN(tst_LiveDownload)
#include "tst_livedownload.moc"

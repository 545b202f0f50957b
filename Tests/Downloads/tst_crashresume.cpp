/*
 * Kills a downloading helper process partway and checks that a second run finishes the same file.
 * init() builds a firmware fixture and serves it from a local HTTPS server; both helper runs get
 * the same arguments, so the work folder on disk is all that carries state between them. The test
 * polls the resume records to time the kill, reads the record left behind, then compares the
 * second run's request and the committed file with it. The server lives in the test process and so
 * outlasts the killed helper.
 */
#include "Downloads/DownloadResumeRecord.h"
#include "Downloads/TransferFolder.h"
#include "Support/Fixtures/IPSWFixture.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

const QString firmwarePath = QStringLiteral("/fw/iPhone15,2_17.1_21B80_Restore.ipsw");
const QByteArray etag = QByteArrayLiteral("\"crash-v1\"");

} // namespace

// A process killed with SIGKILL in the middle of a transfer: the partial file and the
// resume record beside it survive, the next process continues the file with Range and
// If-Range without being told anything, the file verifies, and nothing of ours is left.
class CrashResumeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<LocalHttpsServer> m_server;
    QByteArray m_body;
    QString m_sha256;

    QString work() const { return m_home->filePath(QStringLiteral("work")); }
    // The helper passes work()/library as the download directory; the partial file, the record and
    // the committed file are looked for in this folder below it.
    QString library() const { return QDir(work()).filePath(QStringLiteral("library/iPhone Software Updates")); }
    // The names start with a dot, so without QDir::Hidden the list would be empty and the final
    // check would pass for nothing.
    QStringList ours() const
    {
        return QDir(library()).entryList({QStringLiteral(".veltrane-*")}, QDir::Files | QDir::Hidden);
    }

    // The order must match the helper's argument list; with another count it exits with 2 before
    // any transfer.
    void startHelper(QProcess& process) const
    {
        const QString ca = QStringLiteral(VELTRANE_SOURCE_DIR "/Tests/Support/Fixtures/certs/ca.pem");
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(CRASH_DOWNLOAD_HELPER),
                      {m_server->url(firmwarePath).toString(), ca, m_sha256, QString::number(m_body.size()), work()});
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        m_server = std::make_unique<LocalHttpsServer>();
        QVERIFY(m_server->start());
        const QString source = m_home->filePath(QStringLiteral("source.bin"));
        const std::optional<IPSWFixture> fixture = IPSWFixture::write(source, 24 * 1024 * 1024, 3);
        QVERIFY(fixture);
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_body = file.readAll();
        m_sha256 = fixture->sha256;
    }

    void cleanup()
    {
        // The server goes first, so it has stopped before the folder is deleted.
        m_server.reset();
        m_home.reset();
    }

    void killedMidTransferResumesInTheNextProcess()
    {
        // Slow at first (about 5 MB/s), so the kill lands in the middle.
        bool slow = true;
        // slow is captured by reference and read at each request, so clearing it later speeds up
        // the second run without a new handler.
        m_server->on("GET", firmwarePath, [this, &slow](const LocalHttpsServer::Request&) {
            LocalHttpsServer::Response response = LocalHttpsServer::Response::ok(m_body);
            response.ranges = true;
            response.withHeader("ETag", etag);
            if (slow) {
                // 256 KiB every 50 ms is 5 MiB/s, so the 4 MiB awaited below take about 0.8 s.
                response.chunkSize = 256 * 1024;
                response.chunkInterval = std::chrono::milliseconds(50);
            }
            return response;
        });

        QProcess first;
        startHelper(first);
        QVERIFY2(first.waitForStarted(), qPrintable(first.errorString()));
        const auto recordedEnough = [this] {
            const QMap<QString, QByteArray> records = TransferFolder(library()).records();
            for (const QByteArray& data : records) {
                // A record that does not decode is skipped, and the poll tries again.
                const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::decode(data);
                if (record && record->bytesOnDisk >= 4 * 1024 * 1024)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(recordedEnough(), 60000);
        first.kill(); // SIGKILL
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);

        // Read again after the process has ended: it may have written a newer record between the
        // last poll and the kill.
        const QMap<QString, QByteArray> records = TransferFolder(library()).records();
        QCOMPARE(records.size(), 1);
        const DownloadResumeRecord record = *DownloadResumeRecord::decode(records.first());
        QVERIFY(record.bytesOnDisk > 0 && record.bytesOnDisk < m_body.size());
        QVERIFY(QFile::exists(QDir(library()).filePath(record.partialName)));

        slow = false;
        // Drops the first run's request, so the count and first() below speak of the second run.
        m_server->clearRequests();
        QProcess second;
        startHelper(second);
        QVERIFY2(second.waitForStarted(), qPrintable(second.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 120000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QCOMPARE(m_server->requestCount(), qsizetype(1));
        // With 4194304 bytes recorded the header must be "bytes=4194304-": the offset comes from
        // the record, with an open end.
        QCOMPARE(m_server->requests().first().header("Range"), "bytes=" + QByteArray::number(record.bytesOnDisk) + "-");
        QCOMPARE(m_server->requests().first().header("If-Range"), etag);
        QFile committed(QDir(library()).filePath(QStringLiteral("iPhone15,2_17.1_21B80_Restore.ipsw")));
        QVERIFY(committed.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(committed.readAll(), QCryptographicHash::Sha256).toHex(),
                 m_sha256.toLatin1());
        QCOMPARE(ours(), QStringList());
    }
};

VELTRANE_GUILESS_TEST_MAIN(CrashResumeTest)
#include "tst_crashresume.moc"

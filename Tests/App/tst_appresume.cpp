// The built application, killed with SIGKILL in the middle of a download, continues the
// file in its next run: that run asks for the rest with a range, verifies the whole file
// and leaves no partial file or resume record behind. It runs as a user's scheduled start
// would (`--auto-launch`, a fresh home watching one device, a custom folder), against a
// local stand-in for the catalogue and firmware hosts (bench/src/download-app/server.py)
// inside namespaces where those hosts are this machine (fixed-hosts.sh).

#include "Support/Fixtures/IPSWFixture.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString resumeIdentifier = QStringLiteral("iPhone16,1");
const QString resumeFolderName = QStringLiteral("iPhone Software Updates");
const QString resumeFileName = QStringLiteral("iPhone16,1_17.1_21B80_Restore.ipsw");

// Our files in the folder that are not the committed firmware: partial files and records.
QStringList leftoversIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".veltrane-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

qint64 largestPartialIn(const QString& folder)
{
    qint64 largest = -1;
    const QFileInfoList partials =
        QDir(folder).entryInfoList({QStringLiteral(".veltrane-*.partial")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& partial : partials)
        largest = std::max(largest, partial.size());
    return largest;
}

// The firmware requests the server saw, one line each: start ns, end ns, first byte, bytes
// sent, complete (0 or 1), the Range header or "-".
QList<QByteArrayList> firmwareRequests(const QString& log)
{
    QFile file(log);
    QList<QByteArrayList> requests;
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArrayList fields = line.simplified().split(' ');
        if (fields.size() == 6)
            requests.append(fields);
    }
    return requests;
}

} // namespace

class AppResumeTest : public QObject
{
    Q_OBJECT

private:
    QString m_certificates;
    QString m_python;

    // The stand-in server on port 443, sending the firmware at `rate` bytes a second (0:
    // as fast as it can).
    bool startServer(QProcess& server, const IPSWFixture& firmware, const QString& log, qint64 rate)
    {
        QStringList arguments{QStringLiteral(VELTRANE_SOURCE_DIR "/bench/src/download-app/server.py"),
                              QStringLiteral("443"),
                              m_certificates + QStringLiteral("/server.pem"),
                              m_certificates + QStringLiteral("/server-key.pem"),
                              firmware.path,
                              resumeIdentifier,
                              QStringLiteral("17.1"),
                              QStringLiteral("21B80"),
                              log};
        if (rate > 0)
            arguments << QStringLiteral("--rate") << QString::number(rate);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(m_python, arguments);
        if (!server.waitForStarted())
            return false;
        // It says "ready" once it listens.
        return server.waitForReadyRead(30000) && server.readLine().startsWith("ready");
    }

    // The home is the process's own (TemporaryHome points the environment at it).
    static void startApplication(QProcess& application)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.start(QStringLiteral(VELTRANE_APPLICATION), {QStringLiteral("--auto-launch")});
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_certificates = qEnvironmentVariable("VELTRANE_FIXED_HOSTS");
        if (m_certificates.isEmpty())
            QSKIP("needs root, unshare, ip and openssl to run the application against local hosts");
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (m_python.isEmpty())
            QSKIP("needs python3 for the stand-in server");
    }

    void aKilledDownloadIsContinuedByTheNextRun()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        const QString library = home.filePath(QStringLiteral("Firmware"));
        QVERIFY(QDir().mkpath(library));
        QVERIFY(home.write(QStringLiteral("Library/Preferences/Brenhold.Veltrane.json"),
                           QStringLiteral(R"({"hasCompletedInitialSetup": true, "showWelcomeOnStartup": false,
 "automaticUpdateChecks": false, "watchedDeviceIdentifiers": ["%1"], "customDownloadDirectoryPath": "%2"})")
                               .arg(resumeIdentifier, library)
                               .toUtf8()));
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("served"))));

        const qint64 size = qint64(48) * 1024 * 1024;
        const std::optional<IPSWFixture> firmware =
            IPSWFixture::write(home.filePath(QStringLiteral("served/") + resumeFileName), size, 64);
        QVERIFY(firmware);
        const QString log = home.filePath(QStringLiteral("server.log"));
        const QString folder = QDir(library).filePath(resumeFolderName);

        // The first run gets a slow server and is killed once a resume record stands beside
        // a partial file of some megabytes.
        qint64 killedAt = 0;
        {
            QProcess server;
            QVERIFY(startServer(server, *firmware, log, 4 * 1024 * 1024));
            QProcess application;
            startApplication(application);
            QVERIFY2(application.waitForStarted(), qPrintable(application.errorString()));
            QTRY_VERIFY_WITH_TIMEOUT(
                largestPartialIn(folder) >= 8 * 1024 * 1024
                    && !QDir(folder)
                            .entryList({QStringLiteral(".veltrane-*.resume")}, QDir::Files | QDir::Hidden)
                            .isEmpty(),
                120000);
            application.kill();
            QVERIFY(application.waitForFinished(10000));
            killedAt = largestPartialIn(folder);
            QVERIFY2(killedAt > 0 && killedAt < size, QByteArray::number(killedAt).constData());
            // The server logs the broken-off request once it finds the connection gone.
            QTRY_VERIFY_WITH_TIMEOUT(!firmwareRequests(log).isEmpty(), 30000);
            server.kill();
            server.waitForFinished(10000);
        }
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(resumeFileName)));
        const qsizetype requestsBefore = firmwareRequests(log).size();

        // The next run, at full speed, continues the file and ends by itself.
        QProcess server;
        QVERIFY(startServer(server, *firmware, log, 0));
        QProcess application;
        startApplication(application);
        QVERIFY2(application.waitForStarted(), qPrintable(application.errorString()));
        QVERIFY(application.waitForFinished(240000));
        QCOMPARE(application.exitStatus(), QProcess::NormalExit);
        QCOMPARE(application.exitCode(), 0);
        server.kill();
        server.waitForFinished(10000);

        // One more request: the rest of the file, asked for with a range and sent whole.
        const QList<QByteArrayList> requests = firmwareRequests(log);
        QByteArrayList seen;
        for (const QByteArrayList& request : requests)
            seen.append(request.join(' '));
        QVERIFY2(requests.size() == requestsBefore + 1, seen.join(" | ").constData());
        const QByteArrayList resumed = requests.last();
        const qint64 first = resumed.at(2).toLongLong();
        QVERIFY2(first > 0 && first <= killedAt, resumed.join(' ').constData());
        QCOMPARE(resumed.at(5), "bytes=" + QByteArray::number(first) + '-');
        QCOMPARE(resumed.at(3).toLongLong(), size - first);
        QCOMPARE(resumed.at(4), QByteArray("1"));

        QFile delivered(QDir(folder).filePath(resumeFileName));
        QVERIFY(delivered.open(QIODevice::ReadOnly));
        QCOMPARE(delivered.size(), size);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QVERIFY(hash.addData(&delivered));
        QCOMPARE(QString::fromLatin1(hash.result().toHex()), firmware->sha256);
        QCOMPARE(leftoversIn(folder), QStringList());

        // The run's report counts the continued download as the one it checked and fetched.
        const QJsonValue stored =
            QJsonDocument::fromJson(home.read(QStringLiteral("Library/Preferences/Brenhold.Veltrane.json")))
                .object()
                .value(QStringLiteral("lastAutoLaunchReport"));
        // Stored as data: {"data": <base64 of the JSON>}.
        const QJsonObject report =
            QJsonDocument::fromJson(
                QByteArray::fromBase64(stored.toObject().value(QStringLiteral("data")).toString().toLatin1()))
                .object();
        const QByteArray shown = QJsonDocument(report).toJson(QJsonDocument::Compact);
        QVERIFY2(report.value(QStringLiteral("checkedCount")).toInt() == 1
                     && report.value(QStringLiteral("downloadedCount")).toInt() == 1
                     && report.value(QStringLiteral("failedCount")).toInt() == 0,
                 shown.constData());
    }
};

VELTRANE_GUILESS_TEST_MAIN(AppResumeTest)
#include "tst_appresume.moc"

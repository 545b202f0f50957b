// The download-complete notice on a live session bus: CTest runs this test inside its own
// bus (dbus-run-session), where our stand-in notification server takes the desktop's name.
// Two notices for one device must leave one notification on the server.

#include "Platform/DBusLocalNotifier.h"
#include "Support/TestProgram/TestMain.h"
#include "Transfers/DownloadQueue.h"
#include "ViewModelHarness.h"

#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Sets the identifier, version and build number and leaves the rest empty. The identifier is the
// iPhone's even in the notice for the iPad, whose title comes from the device passed beside it.
IPSWFirmware build(const QString& version, const QString& buildid)
{
    IPSWFirmware firmware;
    firmware.identifier = QStringLiteral("iPhone15,2");
    firmware.version = version;
    firmware.buildid = buildid;
    return firmware;
}

} // namespace

class TestDownloadCompleteNotice : public QObject
{
    Q_OBJECT

private:
    QProcess m_server;
    QList<QJsonObject> m_received;

    // Reads what the stand-in printed so far.
    void readCalls()
    {
        // Reads whole lines only, so a call that has arrived in part stays in the buffer for the
        // next round and is not parsed as broken JSON.
        while (m_server.canReadLine())
            m_received.append(QJsonDocument::fromJson(m_server.readLine()).object());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping here skips the test below too, so no notice reaches the user's real desktop.
        if (qEnvironmentVariableIsEmpty("VELTRANE_PRIVATE_SESSION_BUS"))
            QSKIP("runs only inside the private session bus CTest starts for it");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        m_server.setProgram(QString::fromUtf8(VELTRANE_NOTIFICATION_SERVER));
        // Error output goes straight to the test's own, which leaves standard output for the
        // "ready" line and the JSON.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start();
        QVERIFY(m_server.waitForStarted());
        // A started process is not enough. The test goes on once the server has said it is ready,
        // or the first notice could come too early.
        QTRY_VERIFY(m_server.canReadLine());
        QCOMPARE(m_server.readLine().trimmed(), QByteArray("ready"));
    }
    void cleanupTestCase()
    {
        // The server is not running if the test was skipped or the start failed.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished();
        }
    }

    void secondNoticeForOneDeviceReplacesTheFirst()
    {
        ViewModelHarness harness;
        auto notifier = std::make_shared<DBusLocalNotifier>(QDBusConnection::sessionBus());
        harness.recordWebhooks();
        harness.make(std::make_shared<ScriptedStateStore>(), nullptr, [&](IPSWViewModel::Dependencies& deps) {
            deps.downloads = nullptr;
            deps.postDownload.notifier = notifier;
        });
        DownloadQueue& queue = *harness.model->downloadQueue();
        const IPSWDevice phone = testDevice(QStringLiteral("iPhone15,2"), QStringLiteral("iPhone 14 Pro"));

        // Switched off: nothing reaches the server, the webhook still goes.
        harness.settings->setNotifyOnDownloadComplete(false);
        // This webhook is the first of four. The notice must not show up among the calls counted
        // below.
        queue.notifyDownloadComplete(phone, build(QStringLiteral("17.0"), QStringLiteral("21A329")));
        QCOMPARE(harness.webhooks->sent.size(), 1);

        harness.settings->setNotifyOnDownloadComplete(true);
        queue.notifyDownloadComplete(phone, build(QStringLiteral("17.1"), QStringLiteral("21B80")));
        // A notice for another device comes between the two for the phone, so replacing simply the
        // latest notification would be caught.
        queue.notifyDownloadComplete(testDevice(QStringLiteral("iPad13,1"), QStringLiteral("iPad Air")),
                                     build(QStringLiteral("17.1"), QStringLiteral("21B80")));
        queue.notifyDownloadComplete(phone, build(QStringLiteral("17.2"), QStringLiteral("21C62")));
        // The comma expression reads new lines on each poll before it counts them, and the extra
        // parentheses keep it one macro argument. The exact count below then catches one call too
        // many.
        QTRY_VERIFY((readCalls(), m_received.size() >= 3));
        QCOMPARE(harness.webhooks->sent.size(), 4);

        QCOMPARE(m_received.size(), 3);
        const QJsonObject first = m_received.at(0);
        QCOMPARE(first.value(QStringLiteral("summary")).toString(), QStringLiteral("iPhone 14 Pro"));
        QCOMPARE(first.value(QStringLiteral("body")).toString(), QStringLiteral("iOS 17.1 (21B80)"));
        // An ID of 0 asks the server for a new notification. Any other value names the one to
        // replace.
        QCOMPARE(first.value(QStringLiteral("replacesID")).toInt(), 0);
        QVERIFY(!first.value(QStringLiteral("sound")).toString().isEmpty());
        QCOMPARE(m_received.at(1).value(QStringLiteral("summary")).toString(), QStringLiteral("iPad Air"));
        QCOMPARE(m_received.at(1).value(QStringLiteral("replacesID")).toInt(), 0);

        const QJsonObject replacement = m_received.at(2);
        QCOMPARE(replacement.value(QStringLiteral("body")).toString(), QStringLiteral("iOS 17.2 (21C62)"));
        // The third call must carry the ID that the server gave to the phone's first notice, and
        // not that of the iPad's.
        QCOMPARE(replacement.value(QStringLiteral("replacesID")).toInt(), first.value(QStringLiteral("id")).toInt());
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestDownloadCompleteNotice)
#include "tst_downloadcompletenotice.moc"

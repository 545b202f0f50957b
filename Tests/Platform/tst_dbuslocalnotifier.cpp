/*
 * Drives DBusLocalNotifier over a private message bus, so that what it sends can be read back call
 * by call. initTestCase starts the bus daemon and keeps the address it prints; init then opens two
 * new connections to it for each test, one playing the server and one for the notifier. A test
 * exports the fake server on the first, posts through the second and waits in the event loop,
 * since both ends live in this one process. The last test uses no bus traffic and checks the
 * recording double through the LocalNotifying interface.
 */
#include "Platform/DBusLocalNotifier.h"
#include "Support/Doubles/RecordingLocalNotifier.h"
#include "Support/TestProgram/TestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

#include <memory>

namespace {

// One Notify call as the desktop's server received it.
struct ReceivedNotification
{
    QString applicationName;
    // Zero asks for a new notification; another value is the number of the one to take over.
    uint replacesID = 0;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

} // namespace

// A notification server on a private bus: numbers its notifications from 1 and keeps
// every call.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<ReceivedNotification> received;
    uint lastID = 0;

public Q_SLOTS:
    // QtDBus finds the slot by its name and argument types, so these must keep matching the call's
    // signature, or the call is answered with an error and never recorded.
    uint Notify(const QString& applicationName, uint replacesID, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        received.append({applicationName, replacesID, summary, body, actions, hints, expireTimeout});
        // A replacement keeps its number and a new notification takes the next one: calls with 0,
        // 0 and 1 are answered 1, 2 and 1.
        return replacesID != 0 ? replacesID : ++lastID;
    }
};

// Counts NotificationClosed signals.
class ClosedSignalSpy : public QObject
{
    Q_OBJECT

public:
    int count = 0;

public Q_SLOTS:
    void closed(uint, uint) { ++count; }
};

class tst_DBusLocalNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void postsTitleBodyAndSound();
    void sameIdentifierReplacesTheShownNotification();
    void closedNotificationIsPostedAfresh();
    void quickNoticesForOneIdentifierDoNotStack();
    void missingServerDropsTheRequestQuietly();
    void recordingFakeKeepsRequestsInOrder();

private:
    void closeOnServer(uint id);

    QProcess m_daemon;
    QString m_address;
    // Makes the connection names differ from test to test (server-1, then server-2), because
    // QtDBus returns the existing connection when a name is used again.
    int m_connectionNumber = 0;
    // These are only handles: a connection closes once its name has been given up and its last
    // handle is gone.
    std::unique_ptr<QDBusConnection> m_server;
    std::unique_ptr<QDBusConnection> m_client;
    std::unique_ptr<FakeNotificationServer> m_fake;
};

void tst_DBusLocalNotifier::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // A skip in initTestCase skips all tests of the class, those without bus traffic too.
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed; the live bus cannot be tested here");
    // A bus of our own, so the test never reaches the desktop's real notification server.
    m_daemon.setProgram(daemon);
    // Without forking, the daemon stays our direct child, so terminate reaches it. The address
    // goes to standard output, where it is read below.
    m_daemon.setArguments(
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // Keeps the daemon's error output from mixing with the address line.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    QVERIFY(m_daemon.waitForStarted());
    // Waits for a whole line, as a partly read address would be useless.
    QTRY_VERIFY(m_daemon.canReadLine());
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
}

void tst_DBusLocalNotifier::cleanupTestCase()
{
    // This also runs after a skip, when no daemon was started.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
}

void tst_DBusLocalNotifier::init()
{
    ++m_connectionNumber;
    m_server = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_address, QStringLiteral("server-%1").arg(m_connectionNumber)));
    m_client = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_address, QStringLiteral("client-%1").arg(m_connectionNumber)));
    QVERIFY(m_server->isConnected());
    QVERIFY(m_client->isConnected());
    m_fake = std::make_unique<FakeNotificationServer>();
}

void tst_DBusLocalNotifier::cleanup()
{
    if (m_server) {
        m_server->unregisterObject(DBusLocalNotifier::path);
        m_server->unregisterService(DBusLocalNotifier::service);
        // Gives up the name only; the handle reset below lets the connection itself go. The fake
        // is deleted last, so it outlives the connection it was exported on.
        QDBusConnection::disconnectFromBus(m_server->name());
    }
    if (m_client)
        QDBusConnection::disconnectFromBus(m_client->name());
    m_server.reset();
    m_client.reset();
    m_fake.reset();
}

void tst_DBusLocalNotifier::closeOnServer(uint id)
{
    QDBusMessage signal = QDBusMessage::createSignal(DBusLocalNotifier::path, DBusLocalNotifier::interfaceName,
                                                     QStringLiteral("NotificationClosed"));
    // Both values must travel as unsigned integers to fit the slot closed(uint, uint); a plain 2
    // would be sent as a signed one.
    signal << id << uint(2);
    // A failure here leaves only this helper; the calling test runs on to its own wait for the
    // signal.
    QVERIFY(m_server->send(signal));
}

void tst_DBusLocalNotifier::postsTitleBodyAndSound()
{
    // Done in each test rather than in init, because one test needs a bus without the server. The
    // object is exported before the name is claimed, so whoever finds the name finds the object
    // too.
    QVERIFY(m_server->registerObject(DBusLocalNotifier::path, m_fake.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(m_server->registerService(DBusLocalNotifier::service));

    DBusLocalNotifier notifier(*m_client, QStringLiteral("Veltrane"));
    // The fields are identifier, title, body and whether a sound is played.
    notifier.add(
        {QStringLiteral("device-arrival-0xABC"), QStringLiteral("iPhone connected"), QStringLiteral("DFU"), true});
    notifier.add({QStringLiteral("quiet"), QStringLiteral("Title"), QStringLiteral("Body"), false});
    QTRY_COMPARE(m_fake->received.size(), 2);

    const ReceivedNotification& first = m_fake->received.at(0);
    QCOMPARE(first.applicationName, QStringLiteral("Veltrane"));
    QCOMPARE(first.replacesID, 0u);
    QCOMPARE(first.summary, QStringLiteral("iPhone connected"));
    QCOMPARE(first.body, QStringLiteral("DFU"));
    QVERIFY(first.actions.isEmpty());
    QCOMPARE(first.hints.value(QStringLiteral("sound-name")).toString(), DBusLocalNotifier::defaultSoundName);
    // -1 leaves the time on screen to the server.
    QCOMPARE(first.expireTimeout, -1);

    const ReceivedNotification& second = m_fake->received.at(1);
    // A silent request does more than leave out the sound name: it also asks the server not to
    // play a sound of its own.
    QVERIFY(!second.hints.contains(QStringLiteral("sound-name")));
    QCOMPARE(second.hints.value(QStringLiteral("suppress-sound")).toBool(), true);
}

void tst_DBusLocalNotifier::sameIdentifierReplacesTheShownNotification()
{
    QVERIFY(m_server->registerObject(DBusLocalNotifier::path, m_fake.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(m_server->registerService(DBusLocalNotifier::service));

    DBusLocalNotifier notifier(*m_client);
    notifier.add({QStringLiteral("a"), QStringLiteral("one"), {}, true});
    QTRY_COMPARE(m_fake->received.size(), 1);
    notifier.add({QStringLiteral("b"), QStringLiteral("other"), {}, true});
    QTRY_COMPARE(m_fake->received.size(), 2);
    notifier.add({QStringLiteral("a"), QStringLiteral("two"), {}, true});
    QTRY_COMPARE(m_fake->received.size(), 3);

    QCOMPARE(m_fake->received.at(1).replacesID, 0u);
    // Numbers are remembered by identifier: "a" was answered 1 and "b" 2, so the second "a" takes
    // over 1 although 2 is the latest.
    QCOMPARE(m_fake->received.at(2).replacesID, 1u);
    QCOMPARE(m_fake->received.at(2).summary, QStringLiteral("two"));
}

void tst_DBusLocalNotifier::closedNotificationIsPostedAfresh()
{
    QVERIFY(m_server->registerObject(DBusLocalNotifier::path, m_fake.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(m_server->registerService(DBusLocalNotifier::service));

    DBusLocalNotifier notifier(*m_client);
    notifier.add({QStringLiteral("a"), QStringLiteral("one"), {}, true});
    QTRY_COMPARE(m_fake->received.size(), 1);
    // A second listener on the notifier's own connection: signals reach a connection's
    // receivers together, so once it has seen the close the notifier has too.
    ClosedSignalSpy spy;
    QVERIFY(m_client->connect(DBusLocalNotifier::service, DBusLocalNotifier::path, DBusLocalNotifier::interfaceName,
                              QStringLiteral("NotificationClosed"), &spy, SLOT(closed(uint, uint))));
    // The fake gave the first notification number 1.
    closeOnServer(1);
    QTRY_COMPARE(spy.count, 1);
    notifier.add({QStringLiteral("a"), QStringLiteral("again"), {}, true});
    QTRY_COMPARE(m_fake->received.size(), 2);
    // Without the close this would be 1, as in the replacement test above.
    QCOMPARE(m_fake->received.at(1).replacesID, 0u);
}

void tst_DBusLocalNotifier::quickNoticesForOneIdentifierDoNotStack()
{
    QVERIFY(m_server->registerObject(DBusLocalNotifier::path, m_fake.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(m_server->registerService(DBusLocalNotifier::service));

    // Three notices on one turn: the server has answered none of them yet. The middle one
    // is superseded before it is sent; the last one replaces the first.
    DBusLocalNotifier notifier(*m_client);
    notifier.add({QStringLiteral("a"), QStringLiteral("one"), {}, true});
    notifier.add({QStringLiteral("a"), QStringLiteral("two"), {}, true});
    notifier.add({QStringLiteral("a"), QStringLiteral("three"), {}, true});
    notifier.add({QStringLiteral("b"), QStringLiteral("other"), {}, true});
    // Four requests make three calls, as "two" is never sent.
    QTRY_COMPARE(m_fake->received.size(), 3);
    // The wait above ends as soon as three calls are in; this gives an unwanted fourth one time to
    // show up.
    QTest::qWait(50);
    QCOMPARE(m_fake->received.size(), 3);

    QCOMPARE(m_fake->received.at(0).summary, QStringLiteral("one"));
    // Another identifier does not wait for the answer to "one", so "other" overtakes "three",
    // which can go out only when the number to replace is known.
    QCOMPARE(m_fake->received.at(1).summary, QStringLiteral("other"));
    QCOMPARE(m_fake->received.at(1).replacesID, 0u);
    QCOMPARE(m_fake->received.at(2).summary, QStringLiteral("three"));
    QCOMPARE(m_fake->received.at(2).replacesID, 1u);
}

void tst_DBusLocalNotifier::missingServerDropsTheRequestQuietly()
{
    // The fake exists here but is neither exported nor registered, so nothing on the bus leads to
    // it.
    DBusLocalNotifier notifier(*m_client);
    notifier.add({QStringLiteral("a"), QStringLiteral("nobody listens"), {}, true});
    // The failed call comes back as an error reply, which is dropped.
    QTest::qWait(50);
    QVERIFY(m_fake->received.isEmpty());

    // A name no connection was opened under gives a disconnected QDBusConnection. There is nothing
    // to compare: add just has to return.
    DBusLocalNotifier offline(QDBusConnection(QStringLiteral("not-connected")));
    offline.add({QStringLiteral("a"), QStringLiteral("no bus"), {}, true});
}

void tst_DBusLocalNotifier::recordingFakeKeepsRequestsInOrder()
{
    RecordingLocalNotifier recorder;
    // Posting through the interface checks the override that code holding a LocalNotifying would
    // reach.
    LocalNotifying& notifier = recorder;
    notifier.add({QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("b"), true});
    notifier.add({QStringLiteral("2"), QStringLiteral("c"), QStringLiteral("d"), false});
    QCOMPARE(recorder.requests.size(), 2);
    QCOMPARE(recorder.requests.at(1).identifier, QStringLiteral("2"));
    QCOMPARE(recorder.requests.at(1).playsSound, false);
}

VELTRANE_GUILESS_TEST_MAIN(tst_DBusLocalNotifier)
#include "tst_dbuslocalnotifier.moc"

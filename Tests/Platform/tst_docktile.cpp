// The live application badge: the label it keeps and the launcher-entry count it sends.

#include "Platform/DockTile.h"
#include "Support/TestProgram/TestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

#include <memory>

// Keeps every launcher-entry Update signal seen on its connection.
class LauncherEntryListener : public QObject
{
    Q_OBJECT

public:
    struct Update
    {
        QString uri;
        QVariantMap properties;
    };
    QList<Update> updates;

public Q_SLOTS:
    void update(const QString& uri, const QVariantMap& properties) { updates.append({uri, properties}); }
};

class DockTileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed; the launcher entry cannot be tested here");
        // A bus of our own, so the test never reaches the desktop's dock.
        m_daemon.setProgram(daemon);
        m_daemon.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        m_daemon.start();
        QVERIFY(m_daemon.waitForStarted());
        QTRY_VERIFY(m_daemon.canReadLine());
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }
    void cleanupTestCase()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished();
        }
    }

    void sendsTheCountAndKeepsTheLabel()
    {
        QDBusConnection dock = QDBusConnection::connectToBus(m_address, QStringLiteral("dock"));
        QDBusConnection app = QDBusConnection::connectToBus(m_address, QStringLiteral("app"));
        QVERIFY(dock.isConnected() && app.isConnected());
        LauncherEntryListener listener;
        QVERIFY(dock.connect(QString(), QString(), DockTile::interfaceName, QStringLiteral("Update"), &listener,
                             SLOT(update(QString, QVariantMap))));
        // The bus handles a connection's messages in order: once this call is answered, the
        // match rule above is in place and no update can pass unseen.
        QVERIFY(dock.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));

        DockTile tile(app, QStringLiteral("Brenhold.Veltrane.desktop"));
        QSignalSpy changes(&tile, &DockTile::badgeLabelChanged);
        tile.setBadgeLabel(QStringLiteral("3"));
        tile.setBadgeLabel(QStringLiteral("3")); // unchanged: nothing sent
        tile.setBadgeLabel(QString());
        QTRY_COMPARE(listener.updates.size(), 2);

        QCOMPARE(listener.updates.at(0).uri, QStringLiteral("application://Brenhold.Veltrane.desktop"));
        QCOMPARE(listener.updates.at(0).properties.value(QStringLiteral("count")).toLongLong(), 3);
        QCOMPARE(listener.updates.at(0).properties.value(QStringLiteral("count-visible")).toBool(), true);
        QCOMPARE(listener.updates.at(1).properties.value(QStringLiteral("count")).toLongLong(), 0);
        QCOMPARE(listener.updates.at(1).properties.value(QStringLiteral("count-visible")).toBool(), false);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(tile.badgeLabel(), QString());

        QDBusConnection::disconnectFromBus(QStringLiteral("dock"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    }

    // The first label is sent even when empty (a dock may show a count from an earlier run).
    void firstEmptyLabelIsSentToo()
    {
        QDBusConnection dock = QDBusConnection::connectToBus(m_address, QStringLiteral("dock2"));
        QDBusConnection app = QDBusConnection::connectToBus(m_address, QStringLiteral("app2"));
        LauncherEntryListener listener;
        QVERIFY(dock.connect(QString(), QString(), DockTile::interfaceName, QStringLiteral("Update"), &listener,
                             SLOT(update(QString, QVariantMap))));
        // The bus handles a connection's messages in order: once this call is answered, the
        // match rule above is in place and no update can pass unseen.
        QVERIFY(dock.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));
        DockTile tile(app);
        tile.setBadgeLabel(QString());
        QTRY_COMPARE(listener.updates.size(), 1);
        QCOMPARE(listener.updates.at(0).properties.value(QStringLiteral("count-visible")).toBool(), false);
        QDBusConnection::disconnectFromBus(QStringLiteral("dock2"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app2"));
    }

    void withoutABusOnlyTheLabelIsKept()
    {
        DockTile tile(QDBusConnection(QStringLiteral("not connected")));
        QSignalSpy changes(&tile, &DockTile::badgeLabelChanged);
        tile.setBadgeLabel(QStringLiteral("7"));
        QCOMPARE(tile.badgeLabel(), QStringLiteral("7"));
        QCOMPARE(changes.size(), 1);
    }

private:
    QProcess m_daemon;
    QString m_address;
};

VELTRANE_GUILESS_TEST_MAIN(DockTileTest)
#include "tst_docktile.moc"

#include "Shell/StatusItemHost.h"
#include "Shell/TrayStatusItemHost.h"
#include "Support/TestProgram/TestMain.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

const QString trayWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// What the stand-in watcher learnt of the item that registered with it.
struct TrayItemSeen
{
    QString service;
    QString toolTipTitle;
    QStringList menuLabels;
};

// The desktop's side of the protocol, reduced to what an item needs: a watcher that says a
// host is there and takes registrations. It runs on a connection and thread of its own
// (WatcherThread), because the tray asks it with calls that block the test's thread.
class StandInTrayWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    explicit StandInTrayWatcher(QDBusConnection connection) : m_connection(std::move(connection)) {}

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return m_seen ? QStringList{m_seen->service} : QStringList{}; }

    std::optional<TrayItemSeen> seen() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_seen;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        // A bare object path names an item on the sender's own connection.
        const QString owner = service.startsWith(u'/') ? message.service() : service;
        const QString path = service.startsWith(u'/') ? service : QStringLiteral("/StatusNotifierItem");
        // Read back once the registration has its answer: the item may wait for it.
        QTimer::singleShot(0, this, [this, owner, path] { readItem(owner, path); });
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);

private:
    void readItem(const QString& owner, const QString& path)
    {
        TrayItemSeen item;
        item.service = owner;
        item.toolTipTitle = toolTipTitle(owner, path);
        const QString menu = property(owner, path, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        if (!menu.isEmpty())
            item.menuLabels = menuLabels(owner, menu);
        const QMutexLocker lock(&m_mutex);
        m_seen = item;
    }

    QVariant property(const QString& service, const QString& path, const QString& name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = m_connection.call(get, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    // The tool tip is (icon name, icon pixmaps, title, text).
    QString toolTipTitle(const QString& service, const QString& path) const
    {
        const QDBusArgument argument = property(service, path, QStringLiteral("ToolTip")).value<QDBusArgument>();
        QString iconName;
        QString title;
        argument.beginStructure();
        argument >> iconName;
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray bytes;
            argument.beginStructure();
            argument >> width >> height >> bytes;
            argument.endStructure();
        }
        argument.endArray();
        argument >> title;
        return title;
    }

    // The labels of the menu's top level, from its layout (id, properties, children).
    QStringList menuLabels(const QString& service, const QString& path) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("AboutToShow"));
        call << 0;
        m_connection.call(call, QDBus::Block, 10000);
        QDBusMessage layout = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                             QStringLiteral("GetLayout"));
        layout << 0 << 1 << QStringList{QStringLiteral("label")};
        const QDBusMessage reply = m_connection.call(layout, QDBus::Block, 10000);
        QStringList labels;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return labels;
        const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
        int id = 0;
        QVariantMap properties;
        root.beginStructure();
        root >> id >> properties;
        root.beginArray();
        while (!root.atEnd()) {
            QDBusVariant child;
            root >> child;
            const QDBusArgument entry = child.variant().value<QDBusArgument>();
            int childId = 0;
            QVariantMap childProperties;
            entry.beginStructure();
            entry >> childId >> childProperties;
            labels << childProperties.value(QStringLiteral("label")).toString();
        }
        return labels;
    }

    QDBusConnection m_connection;
    mutable QMutex m_mutex;
    std::optional<TrayItemSeen> m_seen;
};

// Makes the watcher, its connection and its registration on its own thread, and takes
// them down there.
class WatcherThread final : public QThread
{
public:
    ~WatcherThread() override
    {
        quit();
        wait();
    }

    // Blocks until the watcher is on the bus; false when it could not get there.
    bool startWatcher()
    {
        start();
        m_ready.acquire();
        return m_registered;
    }

    std::optional<TrayItemSeen> seen() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_watcher ? m_watcher->seen() : std::nullopt;
    }

protected:
    void run() override
    {
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher"));
            StandInTrayWatcher watcher(bus);
            m_registered = bus.isConnected()
                && bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                          | QDBusConnection::ExportAllSignals)
                && bus.registerService(trayWatcherService);
            {
                const QMutexLocker lock(&m_mutex);
                m_watcher = &watcher;
            }
            m_ready.release();
            exec();
            const QMutexLocker lock(&m_mutex);
            m_watcher = nullptr;
            bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    }

private:
    QSemaphore m_ready;
    bool m_registered = false;
    mutable QMutex m_mutex;
    StandInTrayWatcher* m_watcher = nullptr;
};

// Two entries and nothing done with them.
class TwoEntryMenu final : public StatusMenuSource
{
public:
    QList<StatusMenuEntry> menuEntries() const override
    {
        StatusMenuEntry show;
        show.kind = StatusMenuEntry::Kind::action;
        show.title = QStringLiteral("Show Veltrane");
        show.selector = QStringLiteral("showWindow");
        show.enabled = true;
        return {StatusMenuEntry::text(QStringLiteral("Catalogue online")), show};
    }
    void perform(const QString&, const std::optional<QString>&) override {}
};

QIcon drawnIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(Qt::black);
    painter.drawEllipse(4, 4, 24, 24);
    return QIcon(pixmap);
}

} // namespace

// The live tray item on a desktop that speaks the StatusNotifierItem protocol: it registers
// with the watcher, and its tool tip and menu read back over the bus.
class TrayItemLiveTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theItemRegistersWithItsToolTipAndMenu()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X server and a session bus (Tests/Shell/tray-session.sh)");
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");

        WatcherThread watcher;
        QVERIFY(watcher.startWatcher());

        TrayStatusItemHost host;
        QVERIFY(host.isAvailable());
        TwoEntryMenu source;
        host.install(source);
        host.setToolTip(QStringLiteral("Veltrane"));
        host.setIcon(drawnIcon());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.seen().has_value(), 20000);
        const TrayItemSeen seen = *watcher.seen();
        QCOMPARE(seen.toolTipTitle, QStringLiteral("Veltrane"));
        QVERIFY2(seen.menuLabels.contains(QStringLiteral("Show Veltrane")), qPrintable(seen.menuLabels.join(", ")));
        host.remove();
    }
};

VELTRANE_TEST_MAIN(TrayItemLiveTest)
#include "tst_trayitemlive.moc"

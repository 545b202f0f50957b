// A stand-in for the desktop's notification server, for the live notice test: it takes the
// name org.freedesktop.Notifications on the session bus it is started in, numbers the
// notifications from 1 (a call with a replaces_id keeps that number) and prints every
// Notify call as one line of JSON on standard output. It prints "ready" once the name is
// its own and runs until it is terminated.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

class NotificationServerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public Q_SLOTS:
    uint Notify(const QString& applicationName, uint replacesID, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& /*actions*/, const QVariantMap& hints, int expireTimeout)
    {
        const uint id = replacesID != 0 ? replacesID : ++m_lastID;
        const QJsonObject call{{QStringLiteral("app"), applicationName},
                               {QStringLiteral("replacesID"), qint64(replacesID)},
                               {QStringLiteral("id"), qint64(id)},
                               {QStringLiteral("summary"), summary},
                               {QStringLiteral("body"), body},
                               {QStringLiteral("sound"), hints.value(QStringLiteral("sound-name")).toString()},
                               {QStringLiteral("expireTimeout"), expireTimeout}};
        std::fputs(QJsonDocument(call).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
        std::fflush(stdout);
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("sound")}; }
    void CloseNotification(uint /*id*/) {}

private:
    uint m_lastID = 0;
};

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    NotificationServerStandIn server;
    if (!bus.isConnected()
        || !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                               QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fputs("cannot take org.freedesktop.Notifications on the session bus\n", stderr);
        return 1;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return application.exec();
}

#include "NotificationServerStandIn.moc"

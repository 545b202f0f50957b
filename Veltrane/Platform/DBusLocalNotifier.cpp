/*
 * Sends notification requests over D-Bus and keeps at most one notification per identifier on
 * screen. add() either sends a request or parks it in m_inFlight while an earlier call for that
 * identifier is unanswered. The reply handler in send() stores the server's number in m_shown and
 * then sends the parked request, which can replace the first by that number.
 */
#include "Platform/DBusLocalNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

const QString DBusLocalNotifier::service = QStringLiteral("org.freedesktop.Notifications");
const QString DBusLocalNotifier::path = QStringLiteral("/org/freedesktop/Notifications");
const QString DBusLocalNotifier::interfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString DBusLocalNotifier::defaultSoundName = QStringLiteral("message-new-instant");

DBusLocalNotifier::DBusLocalNotifier(QDBusConnection connection, QString applicationName, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)), m_applicationName(std::move(applicationName))
{
    if (m_connection.isConnected()) {
        m_connection.connect(service, path, interfaceName, QStringLiteral("NotificationClosed"), this,
                             SLOT(notificationClosed(uint, uint)));
    }
}

void DBusLocalNotifier::add(const LocalNotificationRequest& request)
{
    if (!m_connection.isConnected())
        return;
    // The entry's presence marks the unanswered call, even when it holds no request. If A is on
    // the wire and B and then C arrive, C overwrites B and is the one sent after A's reply.
    if (const auto pending = m_inFlight.find(request.identifier); pending != m_inFlight.end()) {
        *pending = request;
        return;
    }
    send(request);
}

void DBusLocalNotifier::send(const LocalNotificationRequest& request)
{
    // Marks the identifier as busy before the call leaves, with nothing held back yet.
    m_inFlight.insert(request.identifier, std::nullopt);

    QVariantMap hints;
    if (request.playsSound)
        hints.insert(QStringLiteral("sound-name"), defaultSoundName);
    else
        hints.insert(QStringLiteral("suppress-sound"), true);

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, QStringLiteral("Notify"));
    // A replaced number of 0 asks for a new notification; the final -1 leaves the display time to
    // the server.
    call << m_applicationName << m_shown.value(request.identifier, 0u) << QString() << request.title << request.body
         << QStringList() << hints << qint32(-1);

    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier = request.identifier](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                // A refusal or a missing server is dropped: the caller has moved on.
                if (!reply.isError())
                    m_shown.insert(identifier, reply.value());
                // take() clears the busy mark, and send() sets it again for the held request. This
                // must follow the insert above, or the held request would go out without the
                // number it is to replace.
                if (const std::optional<LocalNotificationRequest> held = m_inFlight.take(identifier))
                    send(*held);
            });
}

void DBusLocalNotifier::notificationClosed(uint id, uint /*reason*/)
{
    // The signal carries only the number, so the table is searched by value.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (it.value() == id)
            it = m_shown.erase(it);
        else
            ++it;
    }
}

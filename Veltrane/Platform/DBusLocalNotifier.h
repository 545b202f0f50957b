#pragma once

#include "Platform/LocalNotifying.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// Posts through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). Calls are asynchronous; a missing server or a refused call drops the
// notification. The server's number for each identifier is remembered while that
// notification is shown, so a request with the same identifier replaces it instead of
// stacking a second one; the server's NotificationClosed signal forgets it again, which
// keeps the table as small as what is on screen. While the server has not yet answered a
// call for an identifier, a newer request for it is held back (only the newest) and sent
// once that number is known: two quick notices for one identifier never stack. Main thread.
class DBusLocalNotifier final : public QObject, public LocalNotifying
{
    Q_OBJECT

public:
    static const QString service;       // "org.freedesktop.Notifications"
    static const QString path;          // "/org/freedesktop/Notifications"
    static const QString interfaceName; // "org.freedesktop.Notifications"
    // The sound-theme name of the desktop's default notification sound.
    static const QString defaultSoundName; // "message-new-instant"

    // `applicationName` is what the server shows as the sender.
    explicit DBusLocalNotifier(QDBusConnection connection = QDBusConnection::sessionBus(),
                               QString applicationName = QStringLiteral("Veltrane"), QObject* parent = nullptr);

    void add(const LocalNotificationRequest& request) override;

private Q_SLOTS:
    void notificationClosed(uint id, uint reason);

private:
    void send(const LocalNotificationRequest& request);

    QDBusConnection m_connection;
    QString m_applicationName;
    QHash<QString, uint> m_shown; // identifier -> the server's number
    // Identifiers whose call is unanswered -> the newest request held back for it.
    QHash<QString, std::optional<LocalNotificationRequest>> m_inFlight;
};

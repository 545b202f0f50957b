/*
 * Keeps the badge label, tells listeners in the process about a change and broadcasts it to docks
 * as a launcher count. A repeated label stops early in setBadgeLabel(), so neither signal is sent
 * twice for it.
 */
#include "Platform/DockTile.h"

#include <QDBusMessage>
#include <QVariantMap>

const QString DockTile::interfaceName = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString DockTile::path = QStringLiteral("/com/brenhold/Veltrane/LauncherEntry");

DockTile::DockTile(QDBusConnection connection, QString desktopFileID, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)), m_desktopFileID(std::move(desktopFileID))
{
}

QString DockTile::applicationURI() const
{
    return QStringLiteral("application://") + m_desktopFileID;
}

void DockTile::setBadgeLabel(const QString& label)
{
    // The first label is always sent: a dock may still show a count from an earlier run.
    if (label == m_label && m_hasAnnounced)
        return;
    // Stored before the signal, so a slot that calls badgeLabel() sees the new text, and before
    // the bus check, so it is kept without a bus.
    m_label = label;
    m_hasAnnounced = true;
    Q_EMIT badgeLabelChanged(m_label);

    if (!m_connection.isConnected())
        return;
    bool isNumber = false;
    // "12" shows 12; "new" does not parse and is sent as a hidden 0; "0" and "-3" parse but stay
    // hidden.
    const qint64 count = label.toLongLong(&isNumber);
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), isNumber ? count : qint64(0));
    properties.insert(QStringLiteral("count-visible"), isNumber && count > 0);
    QDBusMessage signal = QDBusMessage::createSignal(path, interfaceName, QStringLiteral("Update"));
    signal << applicationURI() << properties;
    m_connection.send(signal); // nobody listening is not an error
}

#pragma once

#include "Platform/DockTileBadging.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

// The live badge. It keeps the label (the status item shows it in its tool tip and listens
// to badgeLabelChanged) and, when the label is a whole number, announces it as the count
// of the application's launcher entry: the com.canonical.Unity.LauncherEntry "Update"
// signal on the session bus, which the docks and task managers that support it (Plasma,
// Dash to Dock, Ubuntu Dock) show on the icon. Other labels, and an empty one, hide the
// count. Without a bus, or a desktop that listens, only the label is kept. Main thread.
class DockTile final : public QObject, public DockTileBadging
{
    Q_OBJECT

public:
    static const QString interfaceName; // "com.canonical.Unity.LauncherEntry"
    static const QString path;          // the object path the signal is sent from

    // `desktopFileID` names the application's desktop entry ("Brenhold.Veltrane.desktop").
    explicit DockTile(QDBusConnection connection = QDBusConnection::sessionBus(),
                      QString desktopFileID = QStringLiteral("Brenhold.Veltrane.desktop"), QObject* parent = nullptr);

    void setBadgeLabel(const QString& label) override;
    const QString& badgeLabel() const { return m_label; }
    // "application://" and the desktop entry's file name.
    QString applicationURI() const;

Q_SIGNALS:
    void badgeLabelChanged(const QString& label);

private:
    QDBusConnection m_connection;
    QString m_desktopFileID;
    QString m_label;
    bool m_hasAnnounced = false;
};

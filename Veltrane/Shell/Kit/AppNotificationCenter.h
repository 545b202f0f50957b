#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The in-process notifications by which menus, the status item, settings pages and the
// URL handler ask the main window or the settings window to act. A poster sends a name
// with the object the table of names gives (a raw value or a session identifier), or none;
// receivers connect to `posted` while they exist. Main thread.
class AppNotificationCenter : public QObject
{
    Q_OBJECT

public:
    explicit AppNotificationCenter(QObject* parent = nullptr);

    static AppNotificationCenter& shared();

    void post(const QString& name, const std::optional<QString>& object = std::nullopt);

Q_SIGNALS:
    void posted(const QString& name, const std::optional<QString>& object);
};

// The names, each its own literal text.
namespace AppNotifications {

// No object; the root view shows the welcome sheet.
inline const QString showWelcomeFlow = QStringLiteral("showWelcomeFlow");
// No object; the root view probes the access status again and shows the setup sheet.
inline const QString showInitialSetupFlow = QStringLiteral("showInitialSetupFlow");
// No object; the root view reloads the catalogue unless the load gate is set.
inline const QString runScheduledCheckNow = QStringLiteral("runScheduledCheckNow");
// Object: a settings destination's raw value.
inline const QString openSettingsSection = QStringLiteral("openSettingsSection");
// Object: a workspace section's raw value; any other text is ignored by the receiver.
inline const QString openWorkspaceSection = QStringLiteral("openWorkspaceSection");
// No object; the main window puts focus into the toolbar search field.
inline const QString focusBrowserSearch = QStringLiteral("focusBrowserSearch");
// Object: a connected-device session's identifier.
inline const QString openDevicesWorkspace = QStringLiteral("openDevicesWorkspace");

} // namespace AppNotifications

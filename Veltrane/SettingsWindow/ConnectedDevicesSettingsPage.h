#pragma once

#include "Devices/ConfiguratorStatus.h"
#include "SettingsWindow/SettingsPage.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AdaptiveButtonRow;
class AppSettings;
class ApplicationRegistry;
class ConnectedDeviceHub;
struct ConnectedDeviceSession;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SettingsStatusBanner;
class SettingsToggleRow;
class URLOpening;

// What the connected-devices page needs besides the settings. Each may be left out: no hub
// lists no devices and shares no status, no status source reads as not installed, no
// registry finds no Apple Configurator to open, no opener opens nothing.
struct ConnectedDevicesPageServices
{
    ConnectedDeviceHub* hub = nullptr;
    std::function<ConfiguratorStatus()> configuratorStatus;
    std::shared_ptr<const ApplicationRegistry> applications;
    URLOpening* browser = nullptr;
};

// The connected-devices page: whether Apple Configurator's cfgutil can be used (with the
// store link, opening it and checking again), what a newly connected device triggers, and
// the automatic install of downloaded firmware: on or off, whether it asks first, whether
// the file goes afterwards, and which device it is meant for.
//
// The status is read when the page is made, each time it is shown and each time the
// application becomes active; the hub is told only of a status that differs from its own,
// so an unchanged check publishes nothing. The install switch can always be turned off,
// but on only with a ready Apple Configurator.
class ConnectedDevicesSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    // An entry of the target picker: what it shows and the ECID it stores ("" for any).
    struct TargetOption
    {
        QString title;
        QString ecid;
        friend bool operator==(const TargetOption&, const TargetOption&) = default;
    };

    ConnectedDevicesSettingsPage(AppSettings& settings, ConnectedDevicesPageServices services,
                                 QWidget* parent = nullptr);

    // The stored target text as a canonical ECID (white space around it ignored), or none.
    static std::optional<QString> savedECID(const QString& stored);
    // "any", then each attached session with an ECID in the given order, then the saved ECID
    // while no listed session has it.
    static QList<TargetOption> targetOptions(const QList<ConnectedDeviceSession>& sessions,
                                             const std::function<QString(const ConnectedDeviceSession&)>& name,
                                             const QString& storedECID);

    const ConfiguratorStatus& configurator() const { return m_configurator; }
    void recheckConfigurator();
    // Opens the first Apple Configurator the registry knows; nothing when it knows none.
    void openConfigurator();

    SettingsStatusBanner* configuratorBanner() const { return m_banner; }
    QPushButton* storeButton() const { return m_store; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* recheckButton() const { return m_recheck; }
    QComboBox* arrivalPicker() const { return m_arrival; }
    SettingsToggleRow* installRow() const { return m_installRow; }
    QWidget* installOptions() const { return m_installOptions; }
    QComboBox* targetPicker() const { return m_target; }
    QLineEdit* ecidField() const { return m_ecid; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildConfigurator();
    void buildArrival();
    void buildInstall();
    void syncConfigurator();
    void syncInstall();
    void syncTargets();
    void chooseTarget(int index);
    std::optional<QString> configuratorApplication() const;

    AppSettings& m_settings;
    ConnectedDevicesPageServices m_services;
    ConfiguratorStatus m_configurator;

    SettingsStatusBanner* m_banner = nullptr;
    AdaptiveButtonRow* m_buttons = nullptr;
    QPushButton* m_store = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_recheck = nullptr;
    QComboBox* m_arrival = nullptr;
    SettingsToggleRow* m_installRow = nullptr;
    QWidget* m_installOptions = nullptr;
    QComboBox* m_target = nullptr;
    QLineEdit* m_ecid = nullptr;
};

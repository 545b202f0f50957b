#pragma once

#include "Devices/ConnectedDeviceSession.h"
#include "Devices/DeviceFirmwareOption.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ConfiguratorCallout;
class ConnectedDeviceHub;
class DeviceActionsCard;
class DeviceFactsCard;
class DeviceHeaderCard;
class DeviceProgressPanel;
class DeviceRestoreCard;
class FilePicking;
class IPSWViewModel;
class URLOpening;

// The card stack the devices page shows for the selected connected device: the
// Configurator callout while the tool is not ready, who the device is and in which mode,
// the progress of work on it, its facts, the firmware it can be restored with and the
// other actions its mode allows. It decides nothing itself (DeviceDetailModel does, from
// the hub's and the model's published state) and re-reads that state whenever either
// publishes a change. Its one piece of state is the firmware the user picked, which is
// forgotten when the detail is shown another device.
//
// A restore is only ever requested: `requestRestore` gets the chosen option (or a chosen
// file) and the page confirms it with the restore sheet. Main thread.
class ConnectedDeviceDetail : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        ConnectedDeviceHub& hub;
        // None: no firmware options and no restore progress (a device with an identifier
        // reads "devices.restore.no_firmware"; choosing a file still works).
        IPSWViewModel* model = nullptr;
        FilePicking& files;
        URLOpening& browser;
        std::function<void(const DeviceFirmwareOption&)> requestRestore;
        QColor tint;
    };

    ConnectedDeviceDetail(Inputs inputs, const ConnectedDeviceSession& session, QWidget* parent = nullptr);

    // Shows `session`; another device than the one shown forgets the pick.
    void setSession(const ConnectedDeviceSession& session);
    const ConnectedDeviceSession& session() const { return m_session; }
    void setTint(const QColor& tint);
    // Whether the detail shows the Configurator callout itself (on by default).
    void setShowsConfiguratorCallout(bool shows);

    // The firmware the restore button acts on.
    std::optional<DeviceFirmwareOption> chosenOption() const;
    QList<DeviceFirmwareOption> firmwareOptions() const;
    const std::optional<QString>& chosenOptionID() const { return m_chosenOptionID; }

    ConfiguratorCallout* callout() const { return m_callout; }
    DeviceHeaderCard* header() const { return m_header; }
    // Null while no panel applies.
    DeviceProgressPanel* progressPanel() const;
    // Null while hidden.
    DeviceFactsCard* factsCard() const;
    DeviceRestoreCard* restoreCard() const { return m_restoreCard; }
    DeviceActionsCard* actionsCard() const;

    // Re-reads everything shown (the published-change hooks call it).
    void refresh();

private:
    void pick(const QString& optionID);
    void requestChosenRestore();
    void chooseFile();

    Inputs m_inputs;
    QPointer<ConnectedDeviceHub> m_hub;
    QPointer<IPSWViewModel> m_model;
    ConnectedDeviceSession m_session;
    std::optional<QString> m_chosenOptionID;
    bool m_showsCallout = true;

    ConfiguratorCallout* m_callout;
    DeviceHeaderCard* m_header;
    DeviceProgressPanel* m_panel;
    DeviceFactsCard* m_factsCard;
    DeviceRestoreCard* m_restoreCard;
    DeviceActionsCard* m_actionsCard;
};

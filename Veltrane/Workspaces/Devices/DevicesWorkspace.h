#pragma once

#include "Devices/ConnectedDeviceSession.h"
#include "Shell/Kit/KitThemed.h"
#include "Workspaces/Catalog/OpenInTidewellButton.h"
#include "Workspaces/Devices/DeviceRestoreRequest.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class AppSettings;
class ApplicationLaunching;
class ApplicationRegistry;
class ConfiguratorCallout;
class ConnectedDeviceDetail;
class ConnectedDeviceHub;
class ConnectedDeviceRow;
class DeviceModeGuideView;
class DeviceRestoreSheet;
class DevicesEmptyState;
class FilePicking;
class IPSWViewModel;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TidewellCard;
class URLOpening;
class WorkspacePage;

// The devices page: the devices the hub knows, the picked one in full, why device work is
// unavailable while Apple Configurator is not ready, the companion card for a Mac, and the
// recovery and DFU guide, always last.
//
// With two or more sessions (attached or departed) a strip of rows lets the user pick one;
// the selection lives in the hub, and a selection that names no listed session shows the
// first one. A restore the detail asks for is confirmed in the restore sheet, and only a
// confirmed one starts, for the hub's current view of that device. The page keeps nothing
// but that request and its views: it re-reads the hub, the model and the settings when
// they publish.
//
// Showing the page re-checks Configurator and reads device details shortly after; the
// application becoming active re-checks Configurator only. Main thread.
class DevicesWorkspace : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    struct Inputs
    {
        ConnectedDeviceHub& hub;
        IPSWViewModel& model;
        AppSettings& settings;
        FilePicking& files;
        URLOpening& browser;
        // None: no companion card and no companion button in the guide.
        std::optional<CompanionAccess> companion;
        // Where "Open Apple Configurator" looks the application up and starts it; none:
        // the button does nothing.
        std::shared_ptr<const ApplicationRegistry> applications;
        std::shared_ptr<ApplicationLaunching> launcher;
    };

    static constexpr int rowWidth = 320;
    static constexpr std::chrono::milliseconds showRefreshDelay{150};

    explicit DevicesWorkspace(Inputs inputs, QWidget* parent = nullptr);
    ~DevicesWorkspace() override;

    // The selected session, else the first listed one; none while the list is empty.
    std::optional<ConnectedDeviceSession> selectedSession() const;
    // The page's accent: the selected theme's, opaque.
    QColor tint() const;
    // The guide's identity for a session: its identifier, else its device class, else
    // "none".
    static QString guideIdentity(const std::optional<ConnectedDeviceSession>& session);
    // Whether work runs on `session`: its restore, or a pair, backup or revive not yet over.
    bool isBusy(const ConnectedDeviceSession& session) const;
    // The row's second line: the catalogue name when it differs from the name, else the
    // identifier, else the mode's title.
    QString rowSubtitle(const ConnectedDeviceSession& session) const;

    // The detail's restore request: opens the confirmation sheet.
    void requestRestore(const DeviceRestoreRequest& request);
    const std::optional<DeviceRestoreRequest>& restoreRequest() const { return m_restoreRequest; }
    // The sheet while it is up.
    DeviceRestoreSheet* restoreSheet() const;

    // Re-reads everything shown.
    void refresh();

    // --- Parts, for the tests -----------------------------------------------------------------
    WorkspacePage* page() const { return m_page; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* openConfiguratorButton() const { return m_openConfigurator; }
    ConfiguratorCallout* callout() const { return m_callout; }
    DevicesEmptyState* emptyState() const { return m_empty; }
    // Null while hidden.
    QWidget* strip() const;
    QLabel* stripCaption() const { return m_caption; }
    QList<ConnectedDeviceRow*> rows() const;
    ConnectedDeviceDetail* detail() const;
    TidewellCard* companionCard() const;
    DeviceModeGuideView* guide() const { return m_guide; }
    QString currentGuideIdentity() const { return m_guideIdentity; }

    void environmentChanged() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildToolbar();
    QWidget* buildGuideCard();
    void refreshStrip(const std::optional<ConnectedDeviceSession>& selected);
    void refreshDetail(const std::optional<ConnectedDeviceSession>& selected);
    void refreshGuide(const std::optional<ConnectedDeviceSession>& selected);
    void refreshTint();
    void openConfigurator();
    void sheetFinished(bool confirmed);

    Inputs m_inputs;
    QPointer<ConnectedDeviceHub> m_hub;
    std::optional<DeviceRestoreRequest> m_restoreRequest;
    QPointer<DeviceRestoreSheet> m_sheet;
    QString m_guideIdentity;

    WorkspacePage* m_page;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_openConfigurator = nullptr;
    ConfiguratorCallout* m_callout;
    DevicesEmptyState* m_empty;
    QWidget* m_devices;
    QVBoxLayout* m_devicesColumn;
    QWidget* m_strip;
    QLabel* m_caption;
    QScrollArea* m_stripScroll;
    QHBoxLayout* m_rowsLayout;
    QHash<QString, ConnectedDeviceRow*> m_rows;
    ConnectedDeviceDetail* m_detail = nullptr;
    TidewellCard* m_companionCard = nullptr;
    QWidget* m_guideBox;
    QVBoxLayout* m_guideLayout;
    DeviceModeGuideView* m_guide = nullptr;
};

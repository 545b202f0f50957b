#pragma once

#include "Devices/ConnectedDeviceMode.h"
#include "Shell/Kit/KitThemed.h"
#include "Workspaces/Catalog/OpenInTidewellButton.h"
#include "Workspaces/Devices/DeviceGuideFamily.h"

#include <QWidget>

#include <optional>

class AppSettings;
class QButtonGroup;
class QComboBox;
class QPushButton;
class QVBoxLayout;
class ToneLabel;
class ToneSymbol;

// The steps that put a device into recovery or DFU mode: a family picker, a recovery/DFU
// switch, the numbered steps of that family and mode, for a Mac a note and the companion
// button, and a live line saying whether the device has been seen in the target mode.
//
// Its family and switch are the only state, and belong to one device identity: the page
// makes a new guide when the identity changes. Picking the Mac family turns the switch to
// DFU and disables it (the Mac has no recovery steps); picking another family afterwards
// leaves the switch where it is. Main thread.
class DeviceModeGuideView : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    // `companion`: none leaves the Mac's companion row out.
    DeviceModeGuideView(DeviceGuideFamily family, std::optional<ConnectedDeviceMode> detectedMode,
                        AppSettings& settings, std::optional<CompanionAccess> companion, QWidget* parent = nullptr);

    DeviceGuideFamily family() const { return m_family; }
    void setFamily(DeviceGuideFamily family);
    bool showsDFU() const { return m_showsDFU; }
    void setShowsDFU(bool showsDFU);
    // The mode of the selected device while it is attached; none otherwise.
    void setDetectedMode(std::optional<ConnectedDeviceMode> mode);
    std::optional<ConnectedDeviceMode> detectedMode() const { return m_detected; }

    // DFU while the switch says so or the family is the Mac; recovery otherwise.
    DeviceGuideFamilies::Target target() const;
    // Whether the device was seen in the target mode.
    bool isDetected() const;

    // --- Parts, for the tests ---------------------------------------------------------------
    QComboBox* familyPicker() const { return m_picker; }
    QPushButton* recoveryButton() const { return m_recovery; }
    QPushButton* dfuButton() const { return m_dfu; }
    QStringList stepTexts() const { return m_stepTexts; }
    QString statusText() const;
    QString statusSymbol() const;
    // Null unless the family is the Mac.
    QWidget* macNote() const;
    OpenInTidewellButton* companionButton() const { return m_companionButton; }

    void environmentChanged() override;

private:
    void rebuildSteps();
    void refreshStatus();
    void applyAccent();
    void styleSwitch();

    AppSettings& m_settings;
    DeviceGuideFamily m_family;
    bool m_showsDFU = false;
    std::optional<ConnectedDeviceMode> m_detected;
    QStringList m_stepTexts;

    QComboBox* m_picker;
    QButtonGroup* m_switch;
    QPushButton* m_recovery;
    QPushButton* m_dfu;
    QWidget* m_stepsBox;
    QVBoxLayout* m_steps;
    QWidget* m_macRows;
    OpenInTidewellButton* m_companionButton = nullptr;
    ToneSymbol* m_statusSymbol;
    ToneLabel* m_status;
};

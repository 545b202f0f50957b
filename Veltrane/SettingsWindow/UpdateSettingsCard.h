#pragma once

#include "SettingsWindow/SettingsCard.h"
#include "Update/UpdateCheckState.h"

#include <QDateTime>

#include <optional>

class AppSettings;
class BusySpinner;
class QPushButton;
class SettingsToggleRow;
class UpdateViewSource;

// The updates card of the general page: the automatic-check switch, then the running
// version above the outcome of the latest check (red after a failure), a spinner while a
// check runs and the check-now button, disabled meanwhile. It follows the checker's state
// and the last-check date as they change.
class UpdateSettingsCard : public SettingsCard
{
    Q_OBJECT

public:
    UpdateSettingsCard(AppSettings& settings, UpdateViewSource& source, QWidget* parent = nullptr);

    // The status line for a state (the last check matters only while idle).
    static QString statusText(const UpdateCheckState& state, const std::optional<QDateTime>& lastCheck);
    // A moment as the status line writes it: the abbreviated date and short time of the
    // language in use.
    static QString lastCheckText(const QDateTime& moment);

    SettingsToggleRow* automaticRow() const { return m_automatic; }
    QLabel* versionLabel() const { return m_version; }
    QLabel* statusLabel() const { return m_status; }
    BusySpinner* spinner() const { return m_spinner; }
    QPushButton* checkNowButton() const { return m_checkNow; }
    bool showsFailure() const;

    void environmentChanged() override;

private:
    void showState();

    AppSettings& m_settings;
    UpdateViewSource& m_source;
    SettingsToggleRow* m_automatic;
    QLabel* m_version;
    QLabel* m_status;
    BusySpinner* m_spinner;
    QPushButton* m_checkNow;
};

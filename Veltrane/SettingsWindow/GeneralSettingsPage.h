#pragma once

#include "SettingsWindow/SettingsPage.h"

class AppSettings;
class QComboBox;
class QLabel;
class QPushButton;
class SymbolView;
struct SettingsPageInputs;

// The general page: six cards in this order: language, start-up (first workspace, welcome
// switch, setup status and the buttons that reopen the welcome and setup flows), updates,
// safety, Full Disk Access and privacy. Every control is bound to its setting; the page
// keeps no copy of one.
//
// The two start-up buttons are always enabled: each closes the settings window and posts
// its flow's notification; the main window decides whether to show the flow.
class GeneralSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    explicit GeneralSettingsPage(const SettingsPageInputs& inputs, QWidget* parent = nullptr);

    QComboBox* workspacePicker() const { return m_workspace; }
    QLabel* setupStatusLabel() const { return m_setupStatus; }
    // The symbol shown beside the setup status now.
    QString setupStatusSymbol() const;
    QPushButton* openWelcomeButton() const { return m_openWelcome; }
    QPushButton* openSetupButton() const { return m_openSetup; }

    void environmentChanged() override;

private:
    void showSetupStatus();
    void openFlow(const QString& notification);

    AppSettings& m_settings;
    QComboBox* m_workspace = nullptr;
    SymbolView* m_setupDone = nullptr;
    SymbolView* m_setupPending = nullptr;
    QLabel* m_setupStatus = nullptr;
    QPushButton* m_openWelcome = nullptr;
    QPushButton* m_openSetup = nullptr;
};

#pragma once

#include "SettingsWindow/SettingsPage.h"

#include <QList>

#include <functional>

class AppSettings;
class ICloudDestinationService;
class QComboBox;
class QLabel;
class QPushButton;
class SettingsLinkRow;
class SettingsNavigation;
class SettingsRoleLabel;
class SettingsSymbolLabel;
class SettingsToggleRow;

// The processing page: what happens to a firmware file after a verified download. An
// overview of the three stages (compression, the iCloud Drive copy, the automatic install)
// tinted by whether each is on, the compression format, the iCloud Drive copy with its
// folder, and a link to the devices page where the install is set.
//
// The iCloud Drive switch is usable only while a stored folder resolves. That check runs
// on a pool thread when the page is made, after each use of the choose button and each
// time the application becomes active; each check has a number, and only the newest
// check's answer is applied (through a guarded pointer, so a page closed meanwhile is not
// touched). Until the first answer the switch is disabled.
class ProcessingSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    // `availability` answers whether a usable iCloud Drive folder is stored; it runs off the
    // main thread and may take its time. `cloud` may be none: no folder is shown then.
    ProcessingSettingsPage(AppSettings& settings, ICloudDestinationService* cloud, SettingsNavigation* navigation,
                           std::function<bool()> availability, QWidget* parent = nullptr);

    bool isCloudDestinationAvailable() const { return m_available; }
    quint64 availabilityGeneration() const { return m_generation; }

    // Whether each stage shows as switched on, in stage order.
    QList<bool> stagesOn() const;
    QComboBox* formatPicker() const { return m_format; }
    QLabel* formatDetail() const;
    SettingsToggleRow* cloudToggle() const { return m_cloudToggle; }
    QLabel* folderLabel() const;
    QPushButton* chooseButton() const { return m_choose; }
    // The red line under the folder row (symbol and text), shown while the copy failed.
    QWidget* failureLine() const;
    QLabel* failureLabel() const;
    SettingsLinkRow* installLink() const { return m_install; }

public Q_SLOTS:
    // Starts a new availability check; a check still running is then ignored.
    void refreshAvailability();

private:
    void applyAvailability(quint64 generation, bool available);
    void refreshStages();
    void refreshCloud();

    AppSettings& m_settings;
    ICloudDestinationService* m_cloud;
    std::function<bool()> m_availability;
    bool m_available = false;
    quint64 m_generation = 0;
    QList<QWidget*> m_tiles;
    QComboBox* m_format;
    SettingsRoleLabel* m_formatDetail;
    SettingsToggleRow* m_cloudToggle;
    SettingsRoleLabel* m_folder;
    QPushButton* m_choose;
    SettingsSymbolLabel* m_failure;
    SettingsLinkRow* m_install;
};

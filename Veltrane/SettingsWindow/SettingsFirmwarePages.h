#pragma once

#include "SettingsWindow/SettingsPage.h"

#include <QHash>
#include <QList>

class AppSettings;
class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;
class SettingsLinkRow;
class SettingsNavigation;
class SettingsPathText;
class SettingsRoleLabel;
class SettingsSymbolLabel;
class ToggleSwitch;
class URLOpening;

// The catalogue page: which device families the catalogue shows (one switch each, in the
// family table's order; the last family shown cannot be switched off), and whether beta
// builds and devices without firmware appear.
class CatalogSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    explicit CatalogSettingsPage(AppSettings& settings, QWidget* parent = nullptr);

    // The families not hidden, 1 to 8.
    static int shownFamilyCount(const AppSettings& settings);

    ToggleSwitch* familySwitch(const QString& familyKey) const { return m_switches.value(familyKey); }
    QAbstractButton* showAllButton() const { return m_showAll; }
    QLabel* countLabel() const;
    // The family cells in their grid, for the layout's test: the columns it uses.
    int familyColumns() const;

private:
    void refreshFamilies();

    AppSettings& m_settings;
    QHash<QString, ToggleSwitch*> m_switches;
    QAbstractButton* m_showAll;
    SettingsRoleLabel* m_count;
    QWidget* m_grid;
};

// The downloads page: how many downloads run at once (1 to 5), the verification promise,
// and links to the storage and notification pages.
class DownloadSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    DownloadSettingsPage(AppSettings& settings, SettingsNavigation* navigation, QWidget* parent = nullptr);

    QSpinBox* parallelStepper() const { return m_stepper; }
    QLabel* parallelLabel() const;
    QList<SettingsLinkRow*> linkRows() const { return m_links; }

private:
    QSpinBox* m_stepper;
    SettingsSymbolLabel* m_value;
    QList<SettingsLinkRow*> m_links;
};

// The top of the storage page's folder card: where downloads land now. With a custom
// folder its headline, path and note; without one the managed headline, its note and the
// two system firmware folders in a faint box.
class DestinationExplainer : public QWidget
{
    Q_OBJECT

public:
    explicit DestinationExplainer(AppSettings& settings, QWidget* parent = nullptr);

    bool showsCustomFolder() const;
    QLabel* headline() const;
    // The custom folder's path as shown.
    SettingsPathText* pathText() const { return m_path; }
    // The system folders as listed, in order.
    QStringList listedSystemFolders() const;

private:
    void refresh();

    AppSettings& m_settings;
    SettingsSymbolLabel* m_headline;
    QWidget* m_custom;
    SettingsPathText* m_path;
    QWidget* m_managed;
    QList<SettingsPathText*> m_systemFolders;
};

// The storage page: the download folder (choose, open, reset, and the warning a chosen
// folder drew), the cleanup of superseded builds with the builds kept per device, the
// delete mode, and the library size budget.
class StorageSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    // The budget choices after "no budget", in gigabytes (of 10^9 bytes).
    static const QList<qint64>& budgetGigabytes();

    StorageSettingsPage(AppSettings& settings, URLOpening* opener, QWidget* parent = nullptr);

    DestinationExplainer* explainer() const { return m_explainer; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* resetButton() const { return m_reset; }
    // The warning line (symbol and text), shown while the settings hold a warning.
    QWidget* warning() const;
    QLabel* warningLabel() const;
    QComboBox* cleanupPicker() const { return m_cleanup; }
    QLabel* cleanupDetail() const;
    // The safety note, the divider, the retention row and its detail: shown unless cleanup is off.
    QWidget* retentionBlock() const { return m_retention; }
    QSpinBox* retentionStepper() const { return m_retentionStepper; }
    QComboBox* deletePicker() const { return m_delete; }
    QLabel* deleteDetail() const;
    QComboBox* budgetPicker() const { return m_budget; }

private:
    void refreshFolder();
    void refreshCleanup();
    void refreshDelete();

    AppSettings& m_settings;
    DestinationExplainer* m_explainer;
    QPushButton* m_choose;
    QPushButton* m_open;
    QPushButton* m_reset;
    SettingsSymbolLabel* m_warning;
    QComboBox* m_cleanup;
    SettingsRoleLabel* m_cleanupDetail;
    QWidget* m_retention;
    QSpinBox* m_retentionStepper;
    SettingsRoleLabel* m_retentionValue;
    QComboBox* m_delete;
    SettingsRoleLabel* m_deleteDetail;
    QComboBox* m_budget;
};

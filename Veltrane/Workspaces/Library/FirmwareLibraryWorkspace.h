#pragma once

#include "Library/LibraryFilter.h"
#include "Library/LibrarySortKey.h"
#include "Model/LocalFirmwareRecord.h"
#include "Support/Async/Debounce.h"

#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class BrowserControls;
class BrowserFilterChip;
class BrowserFilterRow;
class BrowserPresentationPicker;
class BrowserSortMenu;
class FirmwareFileVerifying;
class FirmwareLibraryAuditor;
class IPSWViewModel;
class LibraryModel;
class LibraryView;
class PremiumEmptyState;
class QAbstractButton;
class QLabel;
class QMenu;
class QMessageBox;
class QStackedWidget;
class QToolButton;
class TransferOperations;
class WorkspaceBrowserPage;
struct CompanionAccess;

// The library page: the files of the library folders as a grid of cards, a list of rows
// or groups per device, found by the window's search (applied 220 ms after the last key,
// an empty text at once), a family, update or unsigned filter and a sort; the updates
// banner; the scanning, no-access, no-results and empty states; the storage panel. Files
// are revealed and copied through the transfer operations, deleted through the model
// (asking first unless confirmations are off and files go to the Trash), and handed to
// the companion application, which beeps when that fails.
class FirmwareLibraryWorkspace : public QWidget
{
    Q_OBJECT

public:
    static constexpr int searchDelayMilliseconds = 220;

    struct Inputs
    {
        Inputs(IPSWViewModel& theModel, AppSettings& theSettings, TransferOperations& theOperations)
            : model(theModel), settings(theSettings), operations(theOperations)
        {
        }

        IPSWViewModel& model;
        AppSettings& settings;
        TransferOperations& operations;
        // The companion application and the alert sound; none: no companion button works.
        CompanionAccess* companion = nullptr;
        // Reads the files the library audit checks; none: the page offers no audit.
        std::shared_ptr<const FirmwareFileVerifying> verifier;
        // The search's timer; none: the live scheduler.
        std::shared_ptr<Async::Scheduler> scheduler;
        // Deletes or trashes a file; none: the model's deleteLocalFirmware.
        std::function<void(const LocalFirmwareRecord&)> deleteRecord;
        // Opens the system's privacy settings for the no-access state; none: nothing.
        std::function<void()> openAccessSettings;
    };

    explicit FirmwareLibraryWorkspace(Inputs inputs, QWidget* parent = nullptr);
    ~FirmwareLibraryWorkspace() override;

    // The window's search text; applied after the delay, an empty one at once.
    void setSearchText(const QString& text);
    const QString& searchText() const { return m_search; }
    const QString& appliedSearch() const { return m_appliedSearch; }
    void resetFilters();

    LibrarySortKey sortKey() const { return m_sortKey; }
    bool sortAscending() const { return m_sortAscending; }
    // A new key also sets its starting direction.
    void setSortKey(LibrarySortKey key);
    void setSortAscending(bool ascending);
    const LibraryFilter& filter() const { return m_filter; }
    void toggleFilter(const LibraryFilter& filter);

    // --- Derived values ----------------------------------------------------------------------
    QList<LocalFirmwareRecord> filteredRecords() const;
    QString countLabel() const;
    // The chips' families (name, count) over the whole library.
    QList<std::pair<QString, qsizetype>> families() const;
    bool showsFilterRow() const;

    // --- Actions on one file -------------------------------------------------------------------
    void requestTrash(const LocalFirmwareRecord& record);
    const std::optional<LocalFirmwareRecord>& recordPendingTrash() const { return m_pendingTrash; }
    void reveal(const LocalFirmwareRecord& record);
    void copyPath(const LocalFirmwareRecord& record);
    void openInCompanion(const LocalFirmwareRecord& record);
    void downloadUpdate(const LocalFirmwareRecord& record);
    // Adds the device of every library file to the watched devices.
    void watchOwnedDevices();
    // The file's context menu (the caller shows it).
    QMenu* makeContextMenu(const LocalFirmwareRecord& record, QWidget* parent);

    // --- Parts, for the window and the tests -------------------------------------------------
    WorkspaceBrowserPage* page() const { return m_page; }
    LibraryView* view() const { return m_view; }
    LibraryModel* libraryModel() const { return m_rows; }
    BrowserControls* controls() const { return m_controls; }
    BrowserSortMenu* sortMenu() const { return m_sortMenu; }
    BrowserFilterRow* filterRow() const { return m_filterRow; }
    QList<BrowserFilterChip*> chips() const { return m_chips; }
    QAbstractButton* groupingButton(bool byDevice) const;
    BrowserPresentationPicker* presentationPicker() const { return m_presentation; }
    QStackedWidget* states() const { return m_states; }
    PremiumEmptyState* noAccessState() const { return m_noAccess; }
    PremiumEmptyState* noResultsState() const { return m_noResults; }
    PremiumEmptyState* emptyState() const { return m_empty; }
    QWidget* scanningState() const { return m_scanning; }
    QWidget* updatesBanner() const { return m_banner; }
    QMessageBox* trashConfirmation() const { return m_confirmation; }
    QWidget* storagePanel() const { return m_storage; }
    FirmwareLibraryAuditor* auditor() const { return m_auditor; }

Q_SIGNALS:
    // resetFilters() emptied the search; the window clears its field.
    void searchTextReset();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void buildContent();
    void modelValueChanged(int property);
    void applySearch(const QString& text);
    void refresh();
    void refreshChips();
    void refreshPresentation();
    void refreshTrashTexts();
    void confirmTrash();
    void applyTint();
    QSet<QString> unsignedFileNames() const;
    // Makes the library's file-name order and family counts again when the model's list
    // has changed since they were made.
    void followLibrary() const;

    Inputs m_inputs;
    QString m_search;
    QString m_appliedSearch;
    LibrarySortKey m_sortKey = LibrarySortKey::date;
    bool m_sortAscending = false;
    LibraryFilter m_filter;
    std::optional<LocalFirmwareRecord> m_pendingTrash;
    // The model's list they were made from (shared, so a change to it is a new list), the
    // library in file-name order (so a sort needs no tie-break) and the family counts.
    mutable QList<LocalFirmwareRecord> m_libraryFrom;
    mutable bool m_followsLibrary = false;
    mutable QList<LocalFirmwareRecord> m_libraryByFileName;
    mutable QList<std::pair<QString, qsizetype>> m_familyCounts;
    std::unique_ptr<Async::Debounce<QString>> m_searchDebounce;

    WorkspaceBrowserPage* m_page = nullptr;
    BrowserControls* m_controls = nullptr;
    BrowserSortMenu* m_sortMenu = nullptr;
    BrowserPresentationPicker* m_presentation = nullptr;
    QToolButton* m_watchOwned = nullptr;
    QToolButton* m_flatButton = nullptr;
    QToolButton* m_deviceButton = nullptr;
    BrowserFilterRow* m_filterRow = nullptr;
    QList<BrowserFilterChip*> m_chips;
    QList<LibraryFilter> m_chipFilters;
    QList<QWidget*> m_dividers;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerMessage = nullptr;
    QStackedWidget* m_states = nullptr;
    LibraryModel* m_rows = nullptr;
    LibraryView* m_view = nullptr;
    QWidget* m_scanning = nullptr;
    PremiumEmptyState* m_noAccess = nullptr;
    PremiumEmptyState* m_noResults = nullptr;
    PremiumEmptyState* m_empty = nullptr;
    QWidget* m_storage = nullptr;
    FirmwareLibraryAuditor* m_auditor = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QAbstractButton> m_confirmButton;
};

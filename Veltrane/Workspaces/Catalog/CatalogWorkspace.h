#pragma once

#include "Shell/Kit/KitThemed.h"

#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AppSettings;
class BrowserPresentationPicker;
class CatalogDeviceModel;
class CatalogDeviceView;
class CatalogFilterBar;
class CatalogVersionPicker;
class IPSWViewModel;
class PremiumEmptyState;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QShortcut;
class QToolButton;
class ThemedLinkButton;
class WorkspaceBrowserPage;
struct CompanionFirmwareRequest;

// The catalogue page: the filter bar, the companion request banner, the stale notice, the
// count line with its select-visible toggle, then the progress, error, device grid or list,
// or no-results state, and the selection bar while something is selected. It owns no
// catalogue data: it reads the application model and the settings and calls them; the
// inspector belongs to the window (`showInspector` focuses a device and opens it).
//
// It keeps two presentation flags of its own: the version picker that is open (at most one)
// and the plan editor draft; a catalogue load that starts closes both.
class CatalogWorkspace : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    // A new plan's draft, made from the selection.
    struct PlanEditorDraft
    {
        QUuid id;
        QStringList devices;
    };

    struct Inputs
    {
        Inputs(IPSWViewModel& theModel, AppSettings& theSettings) : model(theModel), settings(theSettings) {}

        IPSWViewModel& model;
        AppSettings& settings;
        // Focuses the device in the inspector column and opens it.
        std::function<void(const QString& identifier)> showInspector;
        // Makes the plan editor sheet for a draft; it calls `dismiss` when it closes. None:
        // the draft is kept without a sheet.
        std::function<QWidget*(const PlanEditorDraft& draft, std::function<void()> dismiss)> planEditor;
        // Makes the banner of a pending companion request. None: no banner.
        std::function<QWidget*(const CompanionFirmwareRequest& request)> companionBanner;
    };

    // Narrower than this, the list's rows are compact.
    static constexpr int compactWidth = 850;

    explicit CatalogWorkspace(Inputs inputs, QWidget* parent = nullptr);
    ~CatalogWorkspace() override;

    // Starts a catalogue load or joins the running one; returns at once.
    void refreshCatalog();

    // --- Derived values ------------------------------------------------------------------------
    bool isCompact() const { return m_compact; }
    QStringList visibleIdentifiers() const;
    bool allVisibleSelected() const;
    int hiddenSelectedCount() const;
    // The selection bar's texts: "n selected", the size (none when nothing is summed and
    // nothing unknown) and the hidden count (none at 0).
    QString selectedCountText() const;
    std::optional<QString> selectedSizeText() const;
    std::optional<QString> hiddenSelectedText() const;

    // --- Actions ---------------------------------------------------------------------------------
    void toggleVisibleSelection();
    // One download of the newest signed build per selected catalogue device, by name.
    void downloadSelection();
    void openVersionPicker(const QString& identifier, const QRect& anchor);
    void openPlanEditorFromSelection();
    // The device's context menu (built anew for each opening).
    QMenu* makeContextMenu(const QString& identifier, QWidget* parent);

    // --- Parts, for the window and the tests ------------------------------------------------------
    WorkspaceBrowserPage* page() const { return m_page; }
    CatalogFilterBar* filterBar() const { return m_bar; }
    CatalogDeviceModel* deviceModel() const { return m_devices; }
    CatalogDeviceView* deviceView() const { return m_view; }
    QWidget* staleNotice() const { return m_stale; }
    QLabel* staleMessage() const { return m_staleMessage; }
    QLabel* countLabel() const { return m_count; }
    ThemedLinkButton* selectVisibleToggle() const { return m_selectVisible; }
    QProgressBar* progressIndicator() const { return m_progress; }
    PremiumEmptyState* errorState() const { return m_error; }
    PremiumEmptyState* noResultsState() const { return m_noResults; }
    QWidget* selectionBar() const { return m_selectionBar; }
    QLabel* selectionCountLabel() const { return m_selectionCount; }
    QLabel* selectionDetailLabel() const { return m_selectionDetail; }
    QToolButton* selectionActionsButton() const { return m_selectionActions; }
    QPushButton* downloadSelectionButton() const { return m_downloadSelection; }
    QShortcut* downloadShortcut() const { return m_shortcut; }
    CatalogVersionPicker* versionPicker() const;
    bool isVersionPickerOpen() const { return m_pickerOpen; }
    const std::optional<PlanEditorDraft>& planEditorDraft() const { return m_planDraft; }
    QWidget* companionBanner() const { return m_banner; }

    void environmentChanged() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildCountLine(QWidget* content);
    void buildStateContent(QWidget* content);
    void buildSelectionBar();
    void modelValueChanged(int property);
    void refreshAll();
    void refreshStale();
    void refreshCountLine();
    void refreshState();
    void refreshSelectionBar();
    void refreshPresentation();
    void refreshCompanion();
    void loadingDidChange();
    void closePlanEditor();
    void applyTint();

    Inputs m_inputs;
    bool m_compact = false;
    bool m_wasLoading = false;
    bool m_pickerOpen = false;
    std::optional<PlanEditorDraft> m_planDraft;
    QPointer<QWidget> m_planSheet;
    QPointer<CatalogVersionPicker> m_picker;

    CatalogDeviceModel* m_devices;
    WorkspaceBrowserPage* m_page;
    CatalogFilterBar* m_bar;
    QWidget* m_bannerSlot;
    QWidget* m_banner = nullptr;
    QWidget* m_stale;
    QLabel* m_staleMessage;
    QLabel* m_count;
    ThemedLinkButton* m_selectVisible;
    BrowserPresentationPicker* m_presentation;
    QProgressBar* m_progress;
    PremiumEmptyState* m_error;
    PremiumEmptyState* m_noResults;
    CatalogDeviceView* m_view;
    QWidget* m_selectionBar;
    QLabel* m_selectionSymbol;
    QLabel* m_selectionCount;
    QLabel* m_selectionDetail;
    QToolButton* m_selectionActions;
    QPushButton* m_downloadSelection;
    QShortcut* m_shortcut;
};

#pragma once

#include "Devices/ConnectedDeviceSession.h"
#include "Devices/PendingInstallRequest.h"
#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/WorkspaceSection.h"

#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AlertSounding;
class AppNotificationCenter;
class CompanionApp;
class AppSettings;
class ConnectedDeviceHub;
class DestinationCheckProbing;
class DeviceInspectorView;
class FileRevealing;
class FirmwareFileVerifying;
class DeviceArrivalBanner;
class InstallProgressStrip;
class IPSWViewModel;
class ModelBadgeSource;
class ModelTransferStripSource;
class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;
class ReduceMotionSource;
class SearchToolbarItem;
class SearchField;
class SidebarView;
class TransferStatusStrip;
class UiContext;
class URLOpening;
class WindowBackdrop;
class WorkspaceLoadGate;
class CatalogLoadingOverlay;

// The main window: the sidebar, the page of the selected workspace with the toolbar search,
// the inspector column and the strips along the bottom. It adapts to its size (the sidebar
// hides below 1080 points of width, page headers go compact below 700 of height), locks
// itself while a catalogue load is published, runs the first catalogue load, takes a
// dropped folder as the download folder and asks before installs and cancel all.
//
// Pages are made when first shown and kept. Every control binds to the model and the
// settings; a change redraws, nothing is rebuilt.
class ContentView : public QMainWindow, public KitThemed
{
    Q_OBJECT

public:
    // Makes the page of a workspace; none: the window's own placeholder pages.
    using PageFactory = std::function<QWidget*(WorkspaceSection section, ContentView& window)>;

    struct Inputs
    {
        Inputs(IPSWViewModel& theModel, AppSettings& theSettings, WorkspaceLoadGate& theGate,
               std::shared_ptr<const DestinationCheckProbing> theDestinationProbing)
            : model(theModel),
              settings(theSettings),
              gate(theGate),
              destinationProbing(std::move(theDestinationProbing))
        {
        }

        IPSWViewModel& model;
        AppSettings& settings;
        WorkspaceLoadGate& gate;
        // Judges a dropped folder and a plan's folder: the write test of the destination check.
        std::shared_ptr<const DestinationCheckProbing> destinationProbing;
        // Reads the files the library page's audit checks; none: the page offers no audit.
        std::shared_ptr<const FirmwareFileVerifying> firmwareVerifier;
        // The connected-device hub; none: no devices and no arrival banner.
        ConnectedDeviceHub* hub = nullptr;
        // Where the menus, the status item and the URL handler post; none: nothing is heard.
        AppNotificationCenter* notifications = nullptr;
        const ReduceMotionSource* reduceMotion = nullptr;
        std::function<void()> openSettings;
        PageFactory pageFactory;
        // True while the first catalogue load is to wait.
        bool holdsInitialLoad = false;
        // Called once the first catalogue load is over.
        std::function<void()> onInitialLoadFinished;
        // The companion application and the alert sound its views beep with; without both
        // the catalogue shows no companion request banner.
        CompanionApp* companion = nullptr;
        AlertSounding* alertSound = nullptr;
        // The inspector reveals completed files and opens notes through these; none: nothing
        // is revealed or opened.
        FileRevealing* revealer = nullptr;
        URLOpening* browser = nullptr;
    };

    static constexpr int compactHeaderHeight = 700;
    static constexpr int sidebarAutoHideWidth = 1080;
    static constexpr QSize minimumContentSize{1040, 680};

    explicit ContentView(Inputs inputs, QWidget* parent = nullptr);
    ~ContentView() override;

    // The write test of the destination check the window's folder checks use.
    const DestinationCheckProbing& destinationProbing() const { return *m_inputs.destinationProbing; }
    const std::shared_ptr<const FirmwareFileVerifying>& firmwareVerifier() const { return m_inputs.firmwareVerifier; }

    // --- Workspaces ---------------------------------------------------------------------
    WorkspaceSection selectedWorkspace() const { return m_selected; }
    void setSelectedWorkspace(WorkspaceSection section);
    // The page of `section`, or null while it has not been shown.
    QWidget* page(WorkspaceSection section) const { return m_pages.value(section); }
    int pageCount() const { return int(m_pages.size()); }
    // Loading: the model publishes a catalogue load progress.
    bool isLoading() const;

    // --- Searches ------------------------------------------------------------------------
    const QString& librarySearch() const { return m_librarySearch; }
    const QString& activitySearch() const { return m_activitySearch; }
    // The toolbar field's text goes to the page that has a search.
    void setSearchText(const QString& text);

    // --- Inspector ------------------------------------------------------------------------
    const std::optional<QString>& focusedDeviceID() const { return m_focusedDeviceID; }
    void setFocusedDeviceID(const std::optional<QString>& id);
    bool isInspectorPresented() const { return m_inspectorPresented; }
    void setInspectorPresented(bool presented);
    bool isInspectorAvailable() const;
    // The View menu's toggle: flips the inspector while it is available.
    void toggleInspector();

    // --- Size -------------------------------------------------------------------------------
    bool isWindowNarrow() const { return m_windowIsNarrow; }
    bool isWindowShort() const { return m_windowIsShort; }
    bool isSidebarShown() const;
    void setSidebarShown(bool shown);

    // --- First load -------------------------------------------------------------------------
    void setHoldsInitialLoad(bool holds);

    // --- Drop and confirmations ---------------------------------------------------------------
    // Takes the dropped items (file URLs, in order); true when a folder was taken.
    bool handleFolderDrop(const QList<QUrl>& urls);
    void applyDroppedDirectory();
    void confirmPendingInstall(const PendingInstallRequest& request);
    void requestCancelAll();
    const std::optional<QUrl>& droppedDownloadDirectory() const { return m_droppedDirectory; }
    const std::optional<QString>& rejectedDrop() const { return m_rejectedDrop; }
    bool showsCancelAllConfirmation() const { return m_showCancelAll; }
    // The dialogs while shown; null otherwise.
    QMessageBox* rejectedDropAlert() const { return m_rejectedAlert; }
    QMessageBox* destinationDialog() const { return m_destinationDialog; }
    QMessageBox* installDialog() const { return m_installDialog; }
    QMessageBox* cancelAllDialog() const { return m_cancelAllDialog; }

    // --- Bottom strips ------------------------------------------------------------------------
    // The banner's detail line: a recovery or DFU mode's own text, else the catalogue name
    // (or the identifier), the OS version and "ready", " · "-joined.
    QString arrivalDetail(const ConnectedDeviceSession& session) const;
    bool showsArrivalBanner() const;
    bool showsTransferStrip() const;
    bool showsInstallStrip() const;

    // --- Parts, for the menus and the tests ------------------------------------------------------
    SidebarView* sidebar() const { return m_sidebar; }
    QSplitter* splitter() const { return m_splitter; }
    DeviceInspectorView* inspector() const { return m_inspector; }
    QWidget* stripArea() const { return m_stripArea; }
    TransferStatusStrip* transferStrip() const { return m_transferStrip; }
    DeviceArrivalBanner* arrivalBanner() const { return m_arrivalBanner; }
    InstallProgressStrip* installStrip() const { return m_installStrip; }
    QAction* refreshAction() const { return m_refresh; }
    QAction* sidebarToggle() const { return m_sidebarToggle; }
    SearchField* searchField() const;
    QAction* searchAction() const;
    CatalogLoadingOverlay* loadingOverlay() const { return m_overlay; }
    UiContext* uiContext() const { return m_context; }

    void environmentChanged() override;

Q_SIGNALS:
    void selectedWorkspaceChanged(WorkspaceSection section);
    // The View menu's inspector item follows this.
    void inspectorStateChanged(bool presented, bool available);
    // The search text of the activity page changed (typed, or cleared as the page is shown).
    void activitySearchChanged(const QString& text);
    // The search text of the library page changed (typed, or cleared as the page is shown).
    void librarySearchChanged(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildToolbar();
    void buildStrips(QWidget* detail);
    QWidget* makePage(WorkspaceSection section);
    void showPage(WorkspaceSection section);
    void routeSearch();
    void adaptToSize(QSize size);
    void loadingDidChange();
    void refreshStrips();
    void refreshFooter();
    void notificationPosted(const QString& name, const std::optional<QString>& object);
    void startFirstLoad();
    void publishInspectorState();
    void setRejectedDrop(const std::optional<QString>& name);
    void setDroppedDirectory(const std::optional<QUrl>& folder);
    void setShowCancelAll(bool show);
    void syncInstallDialog();
    void closeDialog(QPointer<QMessageBox>& dialog);
    QMessageBox* makeDialog(const QString& title, const QString& message);

    Inputs m_inputs;
    std::unique_ptr<ModelBadgeSource> m_badges;
    std::unique_ptr<ModelTransferStripSource> m_stripSource;
    UiContext* m_context;

    WorkspaceSection m_selected;
    QHash<WorkspaceSection, QWidget*> m_pages;
    QString m_librarySearch;
    QString m_activitySearch;
    std::optional<QString> m_focusedDeviceID;
    bool m_inspectorPresented = false;
    bool m_inspectorPresentedOnCatalog = false;
    bool m_inspectorPresentedBeforeLoad = false;
    bool m_wasLoading = false;
    bool m_windowIsNarrow = false;
    bool m_windowIsShort = false;
    bool m_sizeSeen = false;

    std::optional<QUrl> m_droppedDirectory;
    std::optional<QString> m_rejectedDrop;
    bool m_showCancelAll = false;
    QPointer<QMessageBox> m_rejectedAlert;
    QPointer<QMessageBox> m_destinationDialog;
    QPointer<QMessageBox> m_installDialog;
    QPointer<QMessageBox> m_cancelAllDialog;
    // Counts the changes of the model's pending install, so that dismissing a dialog clears
    // only the request it showed.
    quint64 m_pendingInstallGeneration = 0;
    quint64 m_shownInstallGeneration = 0;
    bool m_closingDialog = false;

    quint64 m_firstLoadGeneration = 0;
    bool m_firstLoadStarted = false;

    WindowBackdrop* m_backdrop = nullptr;
    SidebarView* m_sidebar = nullptr;
    QSplitter* m_splitter = nullptr;
    QStackedWidget* m_stack = nullptr;
    DeviceInspectorView* m_inspector = nullptr;
    // What the inspector reveals and opens through when the inputs gave none: nothing.
    std::unique_ptr<FileRevealing> m_ownRevealer;
    std::unique_ptr<URLOpening> m_ownBrowser;
    QWidget* m_stripArea = nullptr;
    DeviceArrivalBanner* m_arrivalBanner = nullptr;
    InstallProgressStrip* m_installStrip = nullptr;
    TransferStatusStrip* m_transferStrip = nullptr;
    QAction* m_refresh = nullptr;
    QAction* m_sidebarToggle = nullptr;
    SearchToolbarItem* m_search = nullptr;
    QAction* m_searchAction = nullptr;
    CatalogLoadingOverlay* m_overlay = nullptr;
};

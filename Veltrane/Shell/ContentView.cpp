/*
 * Assembles the main window and steers it: a sidebar, a stack of pages, an inspector and a row of
 * strips, with a cover over them while the catalogue loads. Signals from the model, the hub and
 * the notification center arrive here and lead to refresh methods that work out afresh what should
 * be visible. Loading overrides the rest: loadingDidChange hides the content and closes open
 * dialogs, and many entry points ask isLoading before they act. The constructor builds the
 * widgets, then connects, then shows the first page; the first load waits for the first show
 * event.
 */
#include "Shell/ContentView.h"

#include "Devices/ConnectedDeviceHub.h"
#include "Devices/ConnectedDeviceMode.h"
#include "Downloads/DestinationCheckProbing.h"
#include "Platform/ReduceMotion.h"
#include "Platform/URLOpening.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/DeviceInspectorView.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/ChromeGroup.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/PremiumEmptyState.h"
#include "Shell/Kit/SearchField.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/ToolbarSearchFocus.h"
#include "Shell/Kit/TransferStatusStrip.h"
#include "Shell/Kit/UiContext.h"
#include "Shell/Kit/WindowBackdrop.h"
#include "Shell/Kit/WindowChrome.h"
#include "Shell/Kit/WorkspaceLoadShield.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Shell/MainWindowSources.h"
#include "Shell/SidebarView.h"
#include "Support/Async/Spawn.h"
#include "Support/L10n/L10n.h"
#include "Transfers/TransferSummary.h"
#include "Update/FileRevealing.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Catalog/CatalogLoadingOverlay.h"
#include "Workspaces/Catalog/CatalogWorkspace.h"
#include "Workspaces/Catalog/CompanionRequestBanner.h"
#include "Workspaces/Devices/DeviceArrivalBanner.h"
#include "Workspaces/Devices/InstallProgressStrip.h"
#include "Workspaces/Plans/ModelPlanOperations.h"
#include "Workspaces/Plans/PlanEditorSheet.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The inspector's file manager and browser when the window was given none.
class NoFileRevealing final : public FileRevealing
{
public:
    void reveal(const QString&) override {}
};

class NoURLOpening final : public URLOpening
{
public:
    // False tells the caller that nothing was opened.
    bool open(const QUrl&) override { return false; }
};

// The texts of a page header: the workspace's title and its own subtitle.
QString pageSubtitle(WorkspaceSection section)
{
    // The section's raw value is part of the text key, so changing a raw value also changes which
    // text is looked up.
    return L10n::tr(QStringLiteral("shell.page.%1.subtitle").arg(WorkspaceSections::rawValue(section)));
}

// Chooses between the two page frames for a placeholder in makePage; a section not named here gets
// the plain WorkspacePage.
bool isBrowserPage(WorkspaceSection section)
{
    switch (section) {
    case WorkspaceSection::catalog:
    case WorkspaceSection::library:
    case WorkspaceSection::transfers:
    case WorkspaceSection::activity: return true;
    default: return false;
    }
}

// The sidebar column's width when the window shows it.
constexpr int sidebarIdealWidth = 232;
// A starting width only. It lies between the inspector's limits of 280 and 420, so the splitter
// can grant it as it stands.
constexpr int inspectorIdealWidth = 320;

} // namespace

// The sources are built from the member m_inputs, since the parameter has been moved from by then.
// Members are initialised in the order they are declared, so m_inputs must be declared ahead of
// them.
ContentView::ContentView(Inputs inputs, QWidget* parent)
    : QMainWindow(parent),
      m_inputs(std::move(inputs)),
      m_badges(std::make_unique<ModelBadgeSource>(m_inputs.model, m_inputs.hub)),
      m_stripSource(std::make_unique<ModelTransferStripSource>(m_inputs.model)),
      m_context(new UiContext(this, m_inputs.reduceMotion))
{
    // The probing object is dereferenced without a test by the plan editor and by
    // applyDroppedDirectory, so the window cannot do without it.
    Q_ASSERT(m_inputs.destinationProbing);
    // Set directly and not through setSelectedWorkspace, which needs the sidebar, the stack and
    // the inspector that are still to be built.
    m_selected = WorkspaceSections::initialSelection(RawValues::text(m_inputs.settings.startupWorkspace()));
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(L10n::tr(QStringLiteral("Veltrane")));
    setMinimumSize(minimumContentSize);
    setAcceptDrops(true);
    setUnifiedTitleAndToolBarOnMac(true);

    auto* central = new QWidget(this);
    // The backdrop is in no layout; lowering it puts it beneath the splitter, and resizeEvent
    // gives it its size.
    m_backdrop = new WindowBackdrop(central);
    m_backdrop->lower();
    auto* centralLayout = new QHBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, central);
    // A column cannot be dragged down to nothing, so whether the sidebar is hidden depends on
    // setSidebarShown and not on the handle.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    centralLayout->addWidget(m_splitter);

    m_sidebar = new SidebarView(*m_badges, m_inputs.settings, m_inputs.gate, m_inputs.openSettings, m_splitter);
    m_sidebar->setSelection(m_selected);
    connect(m_sidebar, &SidebarView::selectionRequested, this, &ContentView::setSelectedWorkspace);

    auto* detail = new QWidget(m_splitter);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_stack = new QStackedWidget(detail);
    detailLayout->addWidget(m_stack, 1);
    buildStrips(detail);
    detailLayout->addWidget(m_stripArea);

    // A missing revealer or browser is replaced by an owned object that does nothing. This must
    // happen before the inspector's inputs are made, because they dereference both pointers.
    if (!m_inputs.revealer) {
        m_ownRevealer = std::make_unique<NoFileRevealing>();
        m_inputs.revealer = m_ownRevealer.get();
    }
    if (!m_inputs.browser) {
        m_ownBrowser = std::make_unique<NoURLOpening>();
        m_inputs.browser = m_ownBrowser.get();
    }
    DeviceInspectorView::Inputs inspectorInputs(m_inputs.model, m_inputs.settings, *m_inputs.revealer,
                                                *m_inputs.browser);
    m_inspector = new DeviceInspectorView(std::move(inspectorInputs), m_splitter);
    m_inspector->setMinimumWidth(280);
    m_inspector->setMaximumWidth(420);
    m_inspector->hide();

    // The order of these calls fixes the indices used below: 0 the sidebar, 1 the page, 2 the
    // inspector. With stretch factors 0, 1 and 0, extra width goes to the page while the side
    // columns keep theirs.
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(detail);
    m_splitter->addWidget(m_inspector);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    m_splitter->setSizes({sidebarIdealWidth, 1000, inspectorIdealWidth});
    setCentralWidget(central);

    // Made after the splitter and as its sibling, so it is stacked above it. It is in no layout
    // either and is sized by hand.
    m_overlay = new CatalogLoadingOverlay(m_inputs.model, m_inputs.settings, m_inputs.reduceMotion, nullptr, central);
    m_overlay->hide();

    buildToolbar();
    m_sidebarToggle->setChecked(true);
    new WindowChromeConfigurator(central);

    IPSWViewModel& model = m_inputs.model;
    connect(&model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
        switch (property) {
        // Runs when a load starts, at each step of its progress and when it ends; loadingDidChange
        // tells these apart itself.
        case PublishedProperty::catalogLoadProgress: loadingDidChange(); break;
        case PublishedProperty::pendingInstall:
            // Counts each time the property is published, so syncInstallDialog can tell a new
            // request from the one on screen without comparing their contents.
            ++m_pendingInstallGeneration;
            syncInstallDialog();
            break;
        case PublishedProperty::downloadTasks:
        case PublishedProperty::installProgress:
        case PublishedProperty::installingDeviceName:
            refreshStrips();
            m_sidebar->refreshBadges();
            break;
        case PublishedProperty::isLoadingDevices:
            // Two kinds of loading can block a refresh, so both are asked; the end of one must not
            // enable the action while the other still runs.
            m_refresh->setEnabled(!m_inputs.model.isLoadingDevices() && !isLoading());
            break;
        case PublishedProperty::devices:
        case PublishedProperty::catalogLoadWarning:
        case PublishedProperty::deviceLoadError:
            refreshFooter();
            // The inspector was given a copy of the device. Looking the same identifier up again
            // hands it the new data, or nothing when the device has left the list.
            setFocusedDeviceID(m_focusedDeviceID);
            m_sidebar->refreshBadges();
            break;
        case PublishedProperty::searchText:
            // On other pages the field shows a different text or is hidden, so a change of the
            // catalogue's text does not concern it.
            if (m_selected == WorkspaceSection::catalog)
                routeSearch();
            break;
        default: m_sidebar->refreshBadges(); break;
        }
    });
    if (m_inputs.hub) {
        connect(m_inputs.hub, &ConnectedDeviceHub::arrivalChanged, this, &ContentView::refreshStrips);
        // The hub selected the device already (opening an arrival, or arrivals set to open
        // the devices workspace).
        connect(m_inputs.hub, &ConnectedDeviceHub::openDevicesWorkspace, this, [this] {
            // The workspace stays as it is while the cover is up.
            if (!isLoading())
                setSelectedWorkspace(WorkspaceSection::devices);
        });
        connect(m_inputs.hub, &ConnectedDeviceHub::sessionsChanged, m_sidebar, &SidebarView::refreshBadges);
    }
    if (m_inputs.notifications)
        connect(m_inputs.notifications, &AppNotificationCenter::posted, this, &ContentView::notificationPosted);

    m_backdrop->follow(&m_inputs.settings, nullptr, KitEnvironment::of(this).scheme);
    // Called directly, because setSelectedWorkspace returns early when the section is already the
    // selected one.
    showPage(m_selected);
    refreshFooter();
    refreshStrips();
    // Recorded before the call below, so a load already under way is not taken for a change: the
    // cover appears, but there is no inspector state or dialog to put away yet.
    m_wasLoading = isLoading();
    if (m_wasLoading)
        loadingDidChange();
    publishInspectorState();
}

// Defined here, where the types held by the unique_ptr members are complete, as deleting them
// requires.
ContentView::~ContentView() = default;

// --- Building ----------------------------------------------------------------------------

void ContentView::buildToolbar()
{
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Keeps the toolbar from being hidden through the main window's context menu, which offers
    // this action.
    toolbar->toggleViewAction()->setEnabled(false);
    // The sidebar can be shown and hidden by hand (the window hides it when narrow).
    m_sidebarToggle = toolbar->addAction(L10n::tr(QStringLiteral("shell.sidebar.toggle")));
    m_sidebarToggle->setObjectName(QStringLiteral("sidebarToggle"));
    m_sidebarToggle->setCheckable(true);
    m_sidebarToggle->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    m_sidebarToggle->setToolTip(L10n::tr(QStringLiteral("shell.sidebar.toggle.help")));
    // triggered carries the new checked state, which is the visibility wanted. It is not emitted
    // by setChecked, so setSidebarShown can update the button without being called again.
    connect(m_sidebarToggle, &QAction::triggered, this, &ContentView::setSidebarShown);
    m_refresh = toolbar->addAction(L10n::tr(QStringLiteral("sidebar.refresh")));
    m_refresh->setObjectName(QStringLiteral("refreshAction"));
    m_refresh->setToolTip(L10n::tr(QStringLiteral("sidebar.refresh.help")));
    m_refresh->setIcon(SymbolCatalog::icon("arrow.clockwise"_sym, KitEnvironment::of(this).secondary()));
    m_sidebarToggle->setIcon(SymbolCatalog::icon("sidebar.left"_sym, KitEnvironment::of(this).secondary()));
    // The state is tested again at the trigger, so a second load is not started on top of one that
    // is running.
    connect(m_refresh, &QAction::triggered, this, [this] {
        if (isLoading() || m_inputs.model.isLoadingDevices())
            return;
        // Not kept and not cancelled by the window: it runs until the load returns.
        IPSWViewModel* model = &m_inputs.model;
        Async::spawn([model]() -> QCoro::Task<void> { co_await model->loadCatalog(); });
    });
    // The expanding spacer pushes the search field to the far end of the toolbar.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    m_search = new SearchToolbarItem(toolbar);
    m_search->field()->setMinimumWidth(220);
    m_search->field()->setMaximumWidth(320);
    toolbar->addAction(m_search);
    // The same object seen as a plain action. A widget in a toolbar is shown and hidden through
    // its action, which is what routeSearch does.
    m_searchAction = m_search;
    // textEdited is emitted for the user's typing and not for setText, so the text routeSearch
    // puts into the field does not come back as a search.
    connect(m_search->field(), &QLineEdit::textEdited, this, &ContentView::setSearchText);
    addToolBar(Qt::TopToolBarArea, toolbar);
}

// The strips are made once and kept; refreshStrips decides which of them show. The banner's
// callbacks test the hub because a window may have none.
void ContentView::buildStrips(QWidget* detail)
{
    m_stripArea = new QWidget(detail);
    auto* stripLayout = new QVBoxLayout(m_stripArea);
    stripLayout->setContentsMargins(16, 4, 16, 12);
    auto* group = new ChromeGroup(8, m_stripArea);
    stripLayout->addWidget(group);

    m_arrivalBanner = new DeviceArrivalBanner(
        m_inputs.settings,
        [this] {
            if (m_inputs.hub)
                m_inputs.hub->openArrival();
        },
        [this] {
            if (m_inputs.hub)
                m_inputs.hub->dismissArrival();
        },
        group);
    group->addWidget(m_arrivalBanner);

    m_installStrip = new InstallProgressStrip(m_inputs.model, m_inputs.settings, m_inputs.reduceMotion, group);
    group->addWidget(m_installStrip);

    // Cancelling goes through requestCancelAll and not straight to the model, so the user's
    // setting for confirmations is respected.
    m_transferStrip = new TransferStatusStrip(
        *m_stripSource, [this] { setSelectedWorkspace(WorkspaceSection::transfers); }, [this] { requestCancelAll(); },
        group);
    group->addWidget(m_transferStrip);
}

QWidget* ContentView::makePage(WorkspaceSection section)
{
    // The factory has the first say, and a null from it means the built-in page is used. Since
    // each path below returns a widget, showPage can use the result without a test.
    if (m_inputs.pageFactory) {
        if (QWidget* made = m_inputs.pageFactory(section, *this))
            return made;
    }
    if (section == WorkspaceSection::catalog) {
        CatalogWorkspace::Inputs inputs(m_inputs.model, m_inputs.settings);
        inputs.showInspector = [this](const QString& identifier) {
            // The device is set first, so the inspector does not appear with the previous one in
            // it.
            setFocusedDeviceID(identifier);
            setInspectorPresented(true);
        };
        // The banner dereferences both objects, so the callback is left unset unless both are
        // there.
        if (m_inputs.companion && m_inputs.alertSound) {
            inputs.companionBanner = [this](const CompanionFirmwareRequest& request) -> QWidget* {
                return new CompanionRequestBanner(request, m_inputs.model, m_inputs.settings,
                                                  {*m_inputs.companion, *m_inputs.alertSound});
            };
        }
        inputs.planEditor = [this](const CatalogWorkspace::PlanEditorDraft& draft,
                                   std::function<void()> dismiss) -> QWidget* {
            auto* sheet = new PlanEditorSheet(
                PlanPresentation::PlanEditorDraft{draft.id, std::nullopt, draft.devices}, m_inputs.model,
                std::make_shared<ModelPlanOperations>(m_inputs.model, *m_inputs.destinationProbing),
                ThemePalette::accentRGB(m_inputs.settings.selectedTheme()).toColor(), std::move(dismiss), window());
            // The environment is handed over before the sheet opens, so its first appearance
            // already matches this window.
            KitEnvironment::set(sheet, KitEnvironment::of(this));
            sheet->open();
            return sheet;
        };
        return new CatalogWorkspace(std::move(inputs));
    }
    const QString title = WorkspaceSections::title(section);
    auto* placeholder = new PremiumEmptyState(L10n::tr(QStringLiteral("shell.page.placeholder.title")),
                                              L10n::tr(QStringLiteral("shell.page.placeholder.message")),
                                              WorkspaceSections::symbolName(section));
    if (isBrowserPage(section)) {
        auto* page = new WorkspaceBrowserPage(title, pageSubtitle(section), m_inputs.settings);
        page->addContent(placeholder);
        return page;
    }
    auto* page = new WorkspacePage(title, pageSubtitle(section), m_inputs.settings);
    page->addBlock(placeholder);
    return page;
}

// --- Workspaces --------------------------------------------------------------------------

bool ContentView::isLoading() const
{
    // The mere presence of a progress value means loading, so a load that has only just begun and
    // made no progress counts as well.
    return m_inputs.model.catalogLoadProgress().has_value();
}

void ContentView::setSelectedWorkspace(WorkspaceSection section)
{
    const WorkspaceSection previous = m_selected;
    // Asking for the current section changes nothing and emits nothing, but the sidebar is told
    // again in case its highlight had moved.
    if (previous == section) {
        m_sidebar->setSelection(section);
        return;
    }
    // Changed before the inspector is touched, because setInspectorPresented publishes an
    // availability that depends on the selected section.
    m_selected = section;
    // The inspector belongs to the catalogue: it is put away when the catalogue is left
    // and comes back as it was.
    if (previous == WorkspaceSection::catalog) {
        // Saved before it is closed. Leaving the catalogue with the inspector open stores true and
        // hides it; coming back passes that true on and shows it again.
        m_inspectorPresentedOnCatalog = m_inspectorPresented;
        setInspectorPresented(false);
    } else if (section == WorkspaceSection::catalog) {
        setInspectorPresented(m_inspectorPresentedOnCatalog);
    }
    m_sidebar->setSelection(section);
    showPage(section);
    refreshStrips();
    // Needed even after the calls above: with the inspector closed before and after,
    // setInspectorPresented returns early, yet availability has changed with the section.
    publishInspectorState();
    Q_EMIT selectedWorkspaceChanged(section);
}

void ContentView::showPage(WorkspaceSection section)
{
    // Library and activity start with an empty search at each visit. The catalogue's text is not
    // cleared, since it lives in the model.
    if (section == WorkspaceSection::library && !m_librarySearch.isEmpty()) {
        m_librarySearch.clear();
        Q_EMIT librarySearchChanged(m_librarySearch);
    }
    if (section == WorkspaceSection::activity && !m_activitySearch.isEmpty()) {
        m_activitySearch.clear();
        Q_EMIT activitySearchChanged(m_activitySearch);
    }
    // A page is made at its first visit and kept in m_pages, so later visits find the same widget
    // with whatever state it holds.
    QWidget* shown = m_pages.value(section);
    if (!shown) {
        shown = makePage(section);
        shown->setObjectName(QStringLiteral("page-%1").arg(WorkspaceSections::rawValue(section)));
        m_pages.insert(section, shown);
        m_stack->addWidget(shown);
    }
    m_stack->setCurrentWidget(shown);
    // Comes last, so the field takes its text after the clearing above.
    routeSearch();
}

// Points the one search field at the text of the selected page. An empty prompt marks a page
// without a search, and the field is then hidden.
void ContentView::routeSearch()
{
    QString prompt;
    QString text;
    switch (m_selected) {
    case WorkspaceSection::catalog:
        prompt = QStringLiteral("premium.search.prompt");
        text = m_inputs.model.searchText();
        break;
    case WorkspaceSection::library:
        prompt = QStringLiteral("premium.library.search");
        text = m_librarySearch;
        break;
    case WorkspaceSection::activity:
        prompt = QStringLiteral("premium.activity.search");
        text = m_activitySearch;
        break;
    default: break;
    }
    m_searchAction->setVisible(!prompt.isEmpty());
    SearchField* field = m_search->field();
    field->setPlaceholderText(prompt.isEmpty() ? QString() : L10n::tr(prompt));
    field->setAccessibleName(field->placeholderText());
    // setText moves the cursor to the end, so an equal text is left alone. Typing in the middle of
    // a catalogue search changes the model, whose signal leads back here; the texts then match and
    // the cursor stays where it was.
    if (field->text() != text)
        field->setText(text);
}

// Writes the text to whichever holder routeSearch reads for the same page. Text equal to what is
// stored stops here, so no signal is sent for it, and pages without a search ignore the call.
void ContentView::setSearchText(const QString& text)
{
    switch (m_selected) {
    case WorkspaceSection::catalog:
        if (m_inputs.model.searchText() != text)
            m_inputs.model.setSearchText(text);
        break;
    case WorkspaceSection::library:
        if (m_librarySearch != text) {
            m_librarySearch = text;
            Q_EMIT librarySearchChanged(text);
        }
        break;
    case WorkspaceSection::activity:
        if (m_activitySearch != text) {
            m_activitySearch = text;
            Q_EMIT activitySearchChanged(text);
        }
        break;
    default: break;
    }
}

SearchField* ContentView::searchField() const
{
    return m_search->field();
}

QAction* ContentView::searchAction() const
{
    return m_searchAction;
}

// --- Inspector ---------------------------------------------------------------------------

void ContentView::setFocusedDeviceID(const std::optional<QString>& id)
{
    // The identifier is kept even when no device matches it, so a later device list that contains
    // it fills the inspector again.
    m_focusedDeviceID = id;
    std::optional<IPSWDevice> focused;
    if (id) {
        for (const IPSWDevice& device : m_inputs.model.devices()) {
            if (device.identifier == *id) {
                focused = device;
                break;
            }
        }
    }
    m_inspector->setDevice(focused);
}

void ContentView::setInspectorPresented(bool presented)
{
    // Without this test each repeated call would announce a state that had not changed.
    if (m_inspectorPresented == presented)
        return;
    m_inspectorPresented = presented;
    m_inspector->setVisible(presented);
    publishInspectorState();
}

bool ContentView::isInspectorAvailable() const
{
    return m_selected == WorkspaceSection::catalog && !isLoading();
}

void ContentView::toggleInspector()
{
    if (isInspectorAvailable())
        setInspectorPresented(!m_inspectorPresented);
}

void ContentView::publishInspectorState()
{
    Q_EMIT inspectorStateChanged(m_inspectorPresented, isInspectorAvailable());
}

// --- Size --------------------------------------------------------------------------------

bool ContentView::isSidebarShown() const
{
    // isHidden tells whether the sidebar itself was hidden. isVisible would also be false before
    // the window is shown and during a load, when the splitter around it is hidden.
    return !m_sidebar->isHidden();
}

void ContentView::setSidebarShown(bool shown)
{
    m_sidebar->setVisible(shown);
    // Keeps the toolbar button in step when the change came from the menu or from the window's
    // width.
    m_sidebarToggle->setChecked(shown);
}

// Acts when a threshold is crossed and not at each resize, so a sidebar the user has hidden stays
// hidden while the window remains on the wide side. Widths and heights of zero or less are
// ignored.
void ContentView::adaptToSize(QSize size)
{
    if (size.width() > 0) {
        // A width equal to the limit still counts as wide. The m_sizeSeen test lets the first size
        // set the sidebar even when it matches the initial value of m_windowIsNarrow.
        const bool narrow = sidebarAutoHideWidth > size.width();
        if (!m_sizeSeen || narrow != m_windowIsNarrow) {
            m_windowIsNarrow = narrow;
            setSidebarShown(!narrow);
        }
    }
    if (size.height() > 0) {
        const bool isShort = compactHeaderHeight > size.height();
        if (isShort != m_windowIsShort) {
            m_windowIsShort = isShort;
            m_context->setCompact(isShort);
        }
    }
    m_sizeSeen = true;
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    adaptToSize(size());
    // Both widgets lie outside the central layout, which therefore does not resize them.
    if (QWidget* central = centralWidget()) {
        m_backdrop->setGeometry(central->rect());
        m_overlay->setGeometry(central->rect());
    }
}

void ContentView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    adaptToSize(size());
    // A window can be shown many times; the flag lets only the first showing begin the load.
    if (!m_firstLoadStarted) {
        m_firstLoadStarted = true;
        startFirstLoad();
    }
}

// --- First load --------------------------------------------------------------------------

void ContentView::setHoldsInitialLoad(bool holds)
{
    // Before the first showing only the flag changes, and showEvent acts on it later. Afterwards
    // startFirstLoad is called for both values: releasing starts a run, while holding retires the
    // one in flight.
    if (m_inputs.holdsInitialLoad == holds)
        return;
    m_inputs.holdsInitialLoad = holds;
    if (m_firstLoadStarted)
        startFirstLoad();
}

void ContentView::startFirstLoad()
{
    // A new run replaces the one in flight, which then ends without calling anything.
    const quint64 generation = ++m_firstLoadGeneration;
    if (m_inputs.holdsInitialLoad)
        return;
    // The window may be destroyed while the load is awaited, so the coroutine looks through a
    // guarded pointer and tests it again after each resumption.
    QPointer<ContentView> self(this);
    Async::spawn([self, generation]() -> QCoro::Task<void> {
        if (!self || self->m_firstLoadGeneration != generation)
            co_return;
        // With devices already present the load is skipped, but the callback is still called.
        if (self->m_inputs.model.devices().isEmpty()) {
            co_await self->m_inputs.model.loadCatalog();
            if (!self || self->m_firstLoadGeneration != generation)
                co_return;
        }
        if (self->m_inputs.onInitialLoadFinished)
            self->m_inputs.onInitialLoadFinished();
    });
}

// --- Loading -----------------------------------------------------------------------------

void ContentView::loadingDidChange()
{
    // The first half applies the current state and can be repeated at each step of progress. The
    // block on m_wasLoading runs just at the start and the end of a load.
    const bool loading = isLoading();
    m_splitter->setEnabled(!loading);
    // The cover hides everything; what lies beneath is neither shown nor reachable.
    m_splitter->setVisible(!loading);
    m_inspector->setEnabled(!loading);
    for (QToolBar* toolbar : findChildren<QToolBar*>())
        toolbar->setEnabled(!loading);
    m_refresh->setEnabled(!loading && !m_inputs.model.isLoadingDevices());
    // The cover may have missed a resize or be shown for the first time, so it is fitted again
    // before it appears.
    m_overlay->setGeometry(centralWidget()->rect());
    if (const std::optional<CatalogLoadProgress>& progress = m_inputs.model.catalogLoadProgress())
        m_overlay->setProgress(*progress);
    m_overlay->setVisible(loading);
    if (loading)
        m_overlay->raise();
    if (loading != m_wasLoading) {
        m_wasLoading = loading;
        if (loading) {
            // Open questions are withdrawn when a load begins, and their stored state is cleared
            // with them.
            setShowCancelAll(false);
            setDroppedDirectory(std::nullopt);
            setRejectedDrop(std::nullopt);
            // Remembered before it is closed: an inspector open at the start gives true here and
            // returns when the load ends on the catalogue. On another section it stays closed.
            m_inspectorPresentedBeforeLoad = m_inspectorPresented;
            setInspectorPresented(false);
        } else if (m_selected == WorkspaceSection::catalog) {
            setInspectorPresented(m_inspectorPresentedBeforeLoad);
            m_inspectorPresentedBeforeLoad = false;
        }
    }
    // Closes the install question when a load starts and asks it again afterwards if the request
    // is still pending.
    syncInstallDialog();
    refreshStrips();
    // Loading changes the inspector's availability even when the inspector was closed throughout.
    publishInspectorState();
}

// --- Notifications -----------------------------------------------------------------------

void ContentView::notificationPosted(const QString& name, const std::optional<QString>& object)
{
    // Notifications that arrive during a load are dropped and not kept for later.
    if (isLoading())
        return;
    if (name == AppNotifications::openWorkspaceSection) {
        if (!object)
            return;
        // A value that names no section is ignored.
        if (const std::optional<WorkspaceSection> section = WorkspaceSections::fromRawValue(*object))
            setSelectedWorkspace(*section);
    } else if (name == AppNotifications::openDevicesWorkspace) {
        // The session is chosen before the workspace is shown, so the page opens on the right
        // device.
        if (object && m_inputs.hub)
            m_inputs.hub->setSelectedSessionID(*object);
        setSelectedWorkspace(WorkspaceSection::devices);
    } else if (name == AppNotifications::focusBrowserSearch) {
        focusToolbarSearch(nullptr);
    }
}

// --- Strips ------------------------------------------------------------------------------

QString ContentView::arrivalDetail(const ConnectedDeviceSession& session) const
{
    // In these modes the mode's own description stands alone, without name or version.
    if (ConnectedDeviceModes::isRecoveryOrDFU(session.mode))
        return ConnectedDeviceModes::detail(session.mode);
    QStringList parts;
    // The catalogue's name is preferred and the identifier is the fallback. A name of Phone and a
    // version of 17.4 give those two and the ready text, parted by middle dots; with neither name,
    // identifier nor version, the ready text stands alone.
    std::optional<QString> name = m_inputs.hub ? m_inputs.hub->catalogName(session) : std::nullopt;
    if (name)
        parts.append(*name);
    else if (session.identifier)
        parts.append(*session.identifier);
    if (session.osVersion)
        parts.append(*session.osVersion);
    parts.append(L10n::tr(QStringLiteral("devices.arrival.ready")));
    return parts.join(QStringLiteral(" \u00B7 "));
}

bool ContentView::showsArrivalBanner() const
{
    // refreshStrips dereferences the hub and its arrival once this is true, so both tests must
    // stay. The devices page needs no banner, as it is where the banner leads.
    return m_inputs.hub && m_inputs.hub->arrival() && m_selected != WorkspaceSection::devices && !isLoading();
}

bool ContentView::showsTransferStrip() const
{
    const TransferSummary summary = m_inputs.model.transferSummary();
    // Paused transfers keep the strip up as well as running ones, except on the transfers page
    // itself.
    return m_selected != WorkspaceSection::transfers && (summary.hasActiveTransfers() || summary.hasPausedTransfers());
}

bool ContentView::showsInstallStrip() const
{
    return m_inputs.model.installProgress().has_value();
}

void ContentView::refreshStrips()
{
    const bool banner = showsArrivalBanner();
    const bool strip = showsTransferStrip();
    const bool install = showsInstallStrip();
    if (banner) {
        const ConnectedDeviceSession& arrival = *m_inputs.hub->arrival();
        m_arrivalBanner->setArrival(arrival, m_inputs.hub->displayName(arrival), arrivalDetail(arrival));
        // The entrance is played only when the banner was hidden; otherwise each progress update
        // of a download would start it again.
        if (m_arrivalBanner->isHidden())
            m_arrivalBanner->appear(!m_context->reduceMotion());
    } else {
        m_arrivalBanner->hide();
    }
    m_installStrip->refresh();
    m_transferStrip->setVisible(strip);
    if (strip)
        m_transferStrip->refresh();
    // The area has margins of its own, so it is hidden when no strip shows; otherwise an empty
    // band would remain below the page.
    m_stripArea->setVisible(banner || strip || install);
}

void ContentView::refreshFooter()
{
    SidebarView::Footer footer;
    // Either a load error or a mere warning is enough for the footer to read as not online.
    footer.online = !m_inputs.model.deviceLoadError() && !m_inputs.model.catalogLoadWarning();
    footer.distinctModelCount = m_inputs.model.distinctModelCount();
    footer.deviceCount = int(m_inputs.model.devices().size());
    m_sidebar->setFooter(footer);
}

// --- Drop --------------------------------------------------------------------------------

void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    // Anything with URLs is accepted while it is dragged; whether it holds a folder is settled at
    // the drop, where the file system is asked.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ContentView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ContentView::dropEvent(QDropEvent* event)
{
    if (handleFolderDrop(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The first existing folder wins and the rest is ignored: a file and a folder dropped together
// yield the folder. A file alone is refused with a message that names it. During a load, or with
// no URLs, the drop is refused without a message.
bool ContentView::handleFolderDrop(const QList<QUrl>& urls)
{
    if (isLoading() || urls.isEmpty())
        return false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo item(url.toLocalFile());
        if (item.exists() && item.isDir()) {
            setDroppedDirectory(QUrl::fromLocalFile(QDir::cleanPath(item.absoluteFilePath())));
            return true;
        }
    }
    const QUrl& first = urls.constFirst();
    const QString path = first.isLocalFile() ? first.toLocalFile() : first.path();
    // cleanPath removes a trailing slash, after which fileName would be empty: /a/b/ becomes /a/b
    // and is named b.
    setRejectedDrop(QFileInfo(QDir::cleanPath(path)).fileName());
    return false;
}

void ContentView::applyDroppedDirectory()
{
    if (isLoading())
        return;
    if (m_droppedDirectory) {
        const QString folder = m_droppedDirectory->toLocalFile();
        // The warning is worked out for the new folder and stored ahead of the path, so the new
        // path does not stand beside the old folder's warning.
        m_inputs.settings.setCustomDownloadDirectoryWarning(
            AppSettings::destinationWarning(folder, *m_inputs.destinationProbing));
        m_inputs.settings.setCustomDownloadDirectoryPath(folder);
    }
    setDroppedDirectory(std::nullopt);
}

// --- Dialogs -----------------------------------------------------------------------------

QMessageBox* ContentView::makeDialog(const QString& title, const QString& message)
{
    auto* box = new QMessageBox(this);
    // The box deletes itself once closed, which is why the dialogs are kept in guarded pointers.
    // They are shown with open, which does not block, so the model can change while a question is
    // on screen.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    box->setWindowTitle(title);
    return box;
}

void ContentView::closeDialog(QPointer<QMessageBox>& dialog)
{
    if (!dialog)
        return;
    // close makes the box emit finished at once. With the pointer already cleared and the flag
    // set, the handlers return early; otherwise closing from code would be taken for the user's
    // answer.
    QMessageBox* closing = dialog;
    dialog = nullptr;
    m_closingDialog = true;
    closing->close();
    m_closingDialog = false;
}

void ContentView::setRejectedDrop(const std::optional<QString>& name)
{
    m_rejectedDrop = name;
    // The earlier message is closed first, so at most one is open; without a name that is all that
    // happens.
    closeDialog(m_rejectedAlert);
    if (!name)
        return;
    QMessageBox* alert = makeDialog(L10n::tr(QStringLiteral("destination.drop.rejected.title")),
                                    L10n::tr(QStringLiteral("destination.drop.rejected.message %@"), *name));
    alert->setIcon(QMessageBox::Warning);
    alert->addButton(L10n::tr(QStringLiteral("update.action.close")), QMessageBox::RejectRole);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        // Ignores a box that was closed from code or is no longer the current one, so it cannot
        // clear the state of its successor.
        if (m_closingDialog || m_rejectedAlert != alert)
            return;
        m_rejectedAlert = nullptr;
        m_rejectedDrop.reset();
    });
    m_rejectedAlert = alert;
    alert->open();
}

void ContentView::setDroppedDirectory(const std::optional<QUrl>& folder)
{
    m_droppedDirectory = folder;
    closeDialog(m_destinationDialog);
    if (!folder)
        return;
    QMessageBox* dialog = makeDialog(
        L10n::tr(QStringLiteral("destination.drop.title")),
        L10n::tr(QStringLiteral("destination.drop.message %@"), QFileInfo(folder->toLocalFile()).fileName()));
    QPushButton* use = dialog->addButton(L10n::tr(QStringLiteral("destination.drop.action")), QMessageBox::AcceptRole);
    dialog->addButton(L10n::tr(QStringLiteral("download.action.cancel")), QMessageBox::RejectRole);
    dialog->setDefaultButton(use);
    connect(dialog, &QMessageBox::finished, this, [this, dialog, use] {
        if (m_closingDialog || m_destinationDialog != dialog)
            return;
        m_destinationDialog = nullptr;
        // The clicked button is compared, because the result code of a message box with custom
        // buttons does not identify them. Any other way out forgets the folder.
        if (dialog->clickedButton() == use)
            applyDroppedDirectory();
        else
            m_droppedDirectory.reset();
    });
    m_destinationDialog = dialog;
    dialog->open();
}

void ContentView::requestCancelAll()
{
    if (isLoading())
        return;
    // With confirmations turned off the transfers are cancelled at once.
    if (m_inputs.settings.confirmDestructiveActions())
        setShowCancelAll(true);
    else
        m_inputs.model.cancelAllTransfers();
}

void ContentView::setShowCancelAll(bool show)
{
    m_showCancelAll = show;
    closeDialog(m_cancelAllDialog);
    if (!show)
        return;
    QMessageBox* dialog = makeDialog(L10n::tr(QStringLiteral("confirm.cancel_all.title")),
                                     L10n::tr(QStringLiteral("confirm.cancel_all.message")));
    QPushButton* cancelAll =
        dialog->addButton(L10n::tr(QStringLiteral("download.cancel_all")), QMessageBox::DestructiveRole);
    QPushButton* keep = dialog->addButton(L10n::tr(QStringLiteral("shell.dialog.keep")), QMessageBox::RejectRole);
    // Keeping is the default, so pressing Enter by habit cancels nothing.
    dialog->setDefaultButton(keep);
    connect(dialog, &QMessageBox::finished, this, [this, dialog, cancelAll] {
        if (m_closingDialog || m_cancelAllDialog != dialog)
            return;
        m_cancelAllDialog = nullptr;
        m_showCancelAll = false;
        // Loading is asked again, as time has passed since the question was put.
        if (dialog->clickedButton() == cancelAll && !isLoading())
            m_inputs.model.cancelAllTransfers();
    });
    m_cancelAllDialog = dialog;
    dialog->open();
}

void ContentView::confirmPendingInstall(const PendingInstallRequest& request)
{
    if (isLoading())
        return;
    // The request is cleared before the install starts, so the question is not asked again. The
    // argument must not refer to the model's own pending value, which is gone after this line; the
    // dialog passes its own copy.
    m_inputs.model.setPendingInstall(std::nullopt);
    m_inputs.model.startInstall(request);
}

// Brings the dialog in line with the model and can be called at any time. A dialog that is no
// longer wanted, or was made for an earlier generation, is closed, and one is opened if a request
// is waiting and none is up.
void ContentView::syncInstallDialog()
{
    const std::optional<PendingInstallRequest>& pending = m_inputs.model.pendingInstall();
    const bool wanted = pending && !isLoading();
    // If the dialog was made for generation 3 and a new request has raised the count to 4, the old
    // question goes and the code below asks the new one.
    if (m_installDialog && (!wanted || m_shownInstallGeneration != m_pendingInstallGeneration))
        closeDialog(m_installDialog);
    if (!wanted || m_installDialog)
        return;
    // Copied, because the model's value may be replaced while the question is open.
    const PendingInstallRequest request = *pending;
    const quint64 generation = m_pendingInstallGeneration;
    QMessageBox* dialog =
        makeDialog(L10n::tr(QStringLiteral("premium.confirm.install.title")),
                   L10n::tr(QStringLiteral("premium.confirm.install.message %@"), request.deviceName));
    dialog->setIcon(QMessageBox::Question);
    QPushButton* install =
        dialog->addButton(L10n::tr(QStringLiteral("premium.confirm.install.action")), QMessageBox::DestructiveRole);
    QPushButton* cancel = dialog->addButton(L10n::tr(QStringLiteral("download.cancel")), QMessageBox::RejectRole);
    dialog->setDefaultButton(cancel);
    connect(dialog, &QMessageBox::finished, this, [this, dialog, install, cancel, request, generation] {
        if (m_closingDialog || m_installDialog != dialog)
            return;
        // Cleared before the model is called, because the model's signal can lead straight into
        // syncInstallDialog, which opens the next question only when none is recorded.
        m_installDialog = nullptr;
        if (!isLoading()) {
            if (dialog->clickedButton() == install) {
                confirmPendingInstall(request);
            } else {
                // Say the dialog has generation 5. If cancelling brings forward a queued request,
                // the count becomes 6 and the new request is kept; if nothing is published, it is
                // still 5 and the refused request is cleared.
                if (dialog->clickedButton() == cancel)
                    m_inputs.model.presentNextQueuedInstall();
                // Dismissing clears the request only while it is still the one shown: a
                // request the cancel brought forward is not lost.
                if (m_pendingInstallGeneration == generation)
                    m_inputs.model.setPendingInstall(std::nullopt);
            }
        }
        // Catches a request that is still waiting; if the model's signal has already opened its
        // dialog, this changes nothing.
        syncInstallDialog();
    });
    m_installDialog = dialog;
    // Recorded before the dialog opens, so a later call can tell whether this question is still
    // the current one.
    m_shownInstallGeneration = generation;
    dialog->open();
}

// --- Look --------------------------------------------------------------------------------

void ContentView::environmentChanged()
{
    m_backdrop->follow(&m_inputs.settings, nullptr, KitEnvironment::of(this).scheme);
    const KitEnvironment environment = KitEnvironment::of(this);
    m_inspector->environmentChanged();
    m_overlay->environmentChanged();
    // The colour is passed in when an icon is made, so the icons are made again to take on the new
    // one.
    m_refresh->setIcon(SymbolCatalog::icon("arrow.clockwise"_sym, environment.secondary()));
    m_sidebarToggle->setIcon(SymbolCatalog::icon("sidebar.left"_sym, environment.secondary()));
}

/*
 * Assembles the catalogue page and keeps it in step with the view model and the settings. User
 * actions go out to the model, the settings or the download queue, and what is on screen changes
 * when those publish a new value, through modelValueChanged and the refresh methods. Refreshes
 * recompute their part from the model, so they can be repeated in no particular order once the
 * widgets exist. The start of a load closes the version picker and the plan editor. Queued work
 * and callbacks that may outlive the page hold it through a QPointer and check it first.
 */
#include "Workspaces/Catalog/CatalogWorkspace.h"

#include "Devices/CompanionFirmwareRequest.h"
#include "Model/LockedByteCountFormatter.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/BrowserPresentationPicker.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/PremiumEmptyState.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/SymbolView.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Support/Async/Spawn.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "Transfers/DownloadFamilyOperations.h"
#include "ViewModel/CatalogPresenter.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Catalog/CatalogDeviceModel.h"
#include "Workspaces/Catalog/CatalogDeviceView.h"
#include "Workspaces/Catalog/CatalogFilterBar.h"
#include "Workspaces/Catalog/CatalogVersionPicker.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* catalogLabel(const QString& text, double pointSize, QFont::Weight weight, QWidget* parent)
{
    return KitText::label(text, KitText::font(pointSize, weight), parent);
}

// The stale notice's surface: orange at 0.07 in a rounded rectangle of radius 10.
class StaleNoticeSurface : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The shape is filled by hand, so its translucent tint lies over whatever background the page
    // has.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, withOpacity(KitStyle::orange(), 0.07));
    }
};

} // namespace

// The inputs are moved into the member first. The device model is then built from m_inputs, since
// the parameter has been emptied by the move.
CatalogWorkspace::CatalogWorkspace(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_devices(new CatalogDeviceModel(m_inputs.model, this))
{
    setObjectName(QStringLiteral("catalog-workspace"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_page = new WorkspaceBrowserPage(L10n::tr(QStringLiteral("workspace.catalog")),
                                      L10n::tr(QStringLiteral("redesign.catalog.subtitle")), m_inputs.settings, this);
    m_bar = new CatalogFilterBar(m_inputs.model);
    m_page->addControl(m_bar);

    QWidget* content = new QWidget;
    auto* contentStack = new QVBoxLayout(content);
    contentStack->setContentsMargins(0, 0, 0, 0);
    contentStack->setSpacing(16);
    // A permanent slot holds the banner's place above the stale notice, so refreshCompanion can
    // swap banners without touching the order of the page.
    m_bannerSlot = new QWidget(content);
    auto* bannerStack = new QVBoxLayout(m_bannerSlot);
    bannerStack->setContentsMargins(0, 0, 0, 0);
    contentStack->addWidget(m_bannerSlot);

    // Stale notice.
    m_stale = new StaleNoticeSurface(content);
    m_stale->setObjectName(QStringLiteral("catalog-stale-notice"));
    auto* staleRow = new QHBoxLayout(m_stale);
    staleRow->setContentsMargins(14, 14, 14, 14);
    staleRow->setSpacing(10);
    staleRow->addWidget(new SymbolView("exclamationmark.triangle"_sym, 16, QSize(18, 18), KitStyle::orange(), m_stale),
                        0, Qt::AlignTop);
    auto* staleTexts = new QVBoxLayout;
    staleTexts->setSpacing(4);
    staleTexts->addWidget(catalogLabel(L10n::tr(QStringLiteral("catalog.stale.title")), 12, QFont::Medium, m_stale));
    // Left empty here; refreshStale supplies the text and shows or hides the whole notice.
    m_staleMessage = catalogLabel(QString(), 10, QFont::Normal, m_stale);
    m_staleMessage->setWordWrap(true);
    m_staleMessage->setForegroundRole(QPalette::PlaceholderText);
    staleTexts->addWidget(m_staleMessage);
    staleRow->addLayout(staleTexts, 1);
    auto* staleRetry = new ThemedLinkButton(L10n::tr(QStringLiteral("sidebar.retry")), m_stale);
    // The same action as the retry on the error page, so both routes load the catalogue alike.
    connect(staleRetry, &QAbstractButton::clicked, this, &CatalogWorkspace::refreshCatalog);
    staleRow->addWidget(staleRetry, 0, Qt::AlignTop);
    contentStack->addWidget(m_stale);

    // The two builders append to the content's layout, so the order of these calls is the order on
    // screen. They also create m_view, which the connections further down use.
    buildCountLine(content);
    buildStateContent(content);
    m_page->addContent(content);
    stack->addWidget(m_page, 1);

    buildSelectionBar();
    // The bar belongs to the outer stack, below the page, and not to the page's content.
    stack->addWidget(m_selectionBar);

    m_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // The shortcut works while the focus is inside this page and leaves Ctrl+Return free elsewhere
    // in the window.
    m_shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_shortcut, &QShortcut::activated, this, &CatalogWorkspace::downloadSelection);
    // Qt reports the keypad's Enter as a different key from Return, so it needs a shortcut of its
    // own.
    auto* enterShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    enterShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enterShortcut, &QShortcut::activated, this, &CatalogWorkspace::downloadSelection);

    // The grid or list.
    CatalogDeviceDelegate* delegate = m_view->deviceDelegate();
    connect(delegate, &CatalogDeviceDelegate::selectClicked, this, [this](const QString& identifier, bool extending) {
        m_inputs.model.catalog().selectDevice(identifier, extending);
    });
    // The key selects without extending, while a click passes on whether the selection should be
    // extended.
    connect(m_view, &CatalogDeviceView::selectionKeyPressed, this,
            [this](const QString& identifier) { m_inputs.model.catalog().selectDevice(identifier, false); });
    connect(delegate, &CatalogDeviceDelegate::inspectorRequested, this, [this](const QString& identifier) {
        if (m_inputs.showInspector)
            m_inputs.showInspector(identifier);
    });
    // The signal carries an identifier, which is looked up again here because rows can change. One
    // that is no longer listed is ignored.
    connect(delegate, &CatalogDeviceDelegate::downloadRequested, this, [this](const QString& identifier) {
        const int row = m_devices->rowOf(identifier);
        if (row < 0)
            return;
        // Copied, because the task below may run after the row has moved or gone.
        const IPSWDevice device = m_devices->item(row).device;
        QPointer<CatalogWorkspace> self(this);
        // The page may be destroyed before the task runs, so the task checks the QPointer and the
        // download service itself. nullopt means that no particular build was picked.
        Async::spawn([self, device] {
            if (self && self->m_inputs.model.dependencies().downloads)
                self->m_inputs.model.dependencies().downloads->enqueueDownload(device, std::nullopt);
        });
    });
    // The delegate gives the anchor in viewport coordinates, while the picker is placed in global
    // ones. Moving the top left corner is enough, as the size stays the same.
    connect(delegate, &CatalogDeviceDelegate::chooserRequested, this,
            [this](const QString& identifier, const QRect& anchor) {
                openVersionPicker(identifier, QRect(m_view->viewport()->mapToGlobal(anchor.topLeft()), anchor.size()));
            });
    connect(m_view, &CatalogDeviceView::contextMenuRequested, this,
            [this](const QString& identifier, const QPoint& at) {
                QMenu* menu = makeContextMenu(identifier, this);
                // popup() returns at once, so the menu cannot be deleted here and has to delete
                // itself when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(at);
            });

    connect(&m_inputs.model, &IPSWViewModel::publishedValueChanged, this,
            [this](PublishedProperty property) { modelValueChanged(int(property)); });
    connect(&m_inputs.settings, &AppSettings::catalogPresentationChanged, this, &CatalogWorkspace::refreshPresentation);
    connect(&m_inputs.settings, &AppSettings::interfaceDensityChanged, this, &CatalogWorkspace::refreshPresentation);
    connect(&m_inputs.settings, &AppSettings::selectedThemeChanged, this, &CatalogWorkspace::applyTint);

    // Records a load that is already running, so its next progress update is not taken for a new
    // start.
    m_wasLoading = m_inputs.model.catalogLoadProgress().has_value();
    // These calls need the widgets made above, which is why they come last. Signals report later
    // changes only, so the first values have to be read here.
    applyTint();
    refreshPresentation();
    refreshAll();
    // A request that was pending before the page existed is acted on once.
    refreshCompanion();
}

// The picker is deleted here instead of with the other children in the base destructor. Its own
// destructor may run the dismissed callback, which writes to m_pickerOpen, and that member still
// exists at this point.
CatalogWorkspace::~CatalogWorkspace()
{
    if (m_picker)
        delete m_picker.data();
}

void CatalogWorkspace::buildCountLine(QWidget* content)
{
    auto* line = new QWidget(content);
    line->setObjectName(QStringLiteral("catalog-count-line"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_count = catalogLabel(QString(), 12, QFont::Medium, line);
    m_count->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_count);
    row->addStretch(1);
    // Its wording depends on the selection, so refreshCountLine sets it.
    m_selectVisible = new ThemedLinkButton(QString(), line);
    m_selectVisible->setObjectName(QStringLiteral("catalog-select-visible"));
    m_selectVisible->setFont(KitText::font(12));
    m_selectVisible->setToolTip(L10n::tr(QStringLiteral("catalog.select_visible.help")));
    m_selectVisible->setFocusPolicy(Qt::StrongFocus);
    connect(m_selectVisible, &QAbstractButton::clicked, this, &CatalogWorkspace::toggleVisibleSelection);
    row->addWidget(m_selectVisible);
    m_presentation = new BrowserPresentationPicker(m_inputs.settings.catalogPresentation(), line);
    // The choice is written to the settings and not to the view. The settings' change signal then
    // calls refreshPresentation, so a change made elsewhere follows the same path.
    connect(m_presentation, &BrowserPresentationPicker::chosen, this,
            [this](CatalogPresentation presentation) { m_inputs.settings.setCatalogPresentation(presentation); });
    row->addWidget(m_presentation);
    content->layout()->addWidget(line);
}

// Creates the four alternatives that share one place on the page: progress, error, devices and no
// results. refreshState shows one of them at a time.
void CatalogWorkspace::buildStateContent(QWidget* content)
{
    m_progress = new QProgressBar(content);
    m_progress->setObjectName(QStringLiteral("catalog-progress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    // Keeps the waiting page from collapsing to the height of a thin bar.
    m_progress->setMinimumHeight(300);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"));
    content->layout()->addWidget(m_progress);

    // The message starts empty because the reason is known only after a failed load; refreshState
    // fills it in.
    m_error = new PremiumEmptyState(
        L10n::tr(QStringLiteral("premium.catalog.error.title")), QString(), "wifi.exclamationmark"_sym,
        L10n::tr(QStringLiteral("sidebar.retry")), [this] { refreshCatalog(); }, content);
    m_error->setMinimumHeight(320);
    content->layout()->addWidget(m_error);

    m_view = new CatalogDeviceView(*m_devices, content);
    content->layout()->addWidget(m_view);

    // Shown when the device list is empty with neither a wait nor an error to explain it, so its
    // button resets the filters.
    m_noResults = new PremiumEmptyState(
        L10n::tr(QStringLiteral("search.no_results")), L10n::tr(QStringLiteral("premium.catalog.empty.message")),
        "magnifyingglass"_sym, L10n::tr(QStringLiteral("catalog.facet.reset")),
        [this] { m_inputs.model.catalog().resetCatalogFilters(); }, content);
    m_noResults->setMinimumHeight(320);
    content->layout()->addWidget(m_noResults);
}

void CatalogWorkspace::buildSelectionBar()
{
    m_selectionBar = new QWidget(this);
    m_selectionBar->setObjectName(QStringLiteral("catalog-selection-bar"));
    auto* outer = new QVBoxLayout(m_selectionBar);
    outer->setContentsMargins(16, 4, 16, 8);
    auto* surface = new SurfaceFrame(SurfaceFrame::Kind::chrome, 22, m_selectionBar);
    // The surface's shadow margins are added to the padding, so the contents keep 16 and 10 pixels
    // inside them. With a left shadow of 6 the left margin becomes 22.
    const QMargins shadow = surface->shadowMargins();
    auto* row = new QHBoxLayout(surface);
    row->setContentsMargins(16 + shadow.left(), 10 + shadow.top(), 16 + shadow.right(), 10 + shadow.bottom());
    row->setSpacing(12);
    m_selectionSymbol = new QLabel(surface);
    m_selectionSymbol->setFixedSize(20, 20);
    row->addWidget(m_selectionSymbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_selectionCount = catalogLabel(QString(), 12, QFont::DemiBold, surface);
    texts->addWidget(m_selectionCount);
    m_selectionDetail = catalogLabel(QString(), 10, QFont::Normal, surface);
    m_selectionDetail->setForegroundRole(QPalette::PlaceholderText);
    m_selectionDetail->setWordWrap(true);
    texts->addWidget(m_selectionDetail);
    row->addLayout(texts, 1);

    m_selectionActions = new QToolButton(surface);
    m_selectionActions->setObjectName(QStringLiteral("catalog-selection-actions"));
    m_selectionActions->setAutoRaise(true);
    // A plain click opens the menu, as the button has no action of its own.
    m_selectionActions->setPopupMode(QToolButton::InstantPopup);
    m_selectionActions->setIcon(SymbolCatalog::icon("ellipsis.circle"_sym, QColor(128, 128, 128)));
    m_selectionActions->setAccessibleName(L10n::tr(QStringLiteral("redesign.catalog.selection_actions")));
    m_selectionActions->setToolTip(m_selectionActions->accessibleName());
    m_selectionActions->setFocusPolicy(Qt::StrongFocus);
    // Removes the small arrow Qt draws on a tool button with a menu, since the symbol already
    // suggests one.
    m_selectionActions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // The button is the menu's parent because setMenu does not take ownership.
    auto* menu = new QMenu(m_selectionActions);
    menu->addAction(L10n::tr(QStringLiteral("menu.select_all")), this,
                    [this] { m_inputs.model.catalog().selectAllVisibleDevices(); });
    menu->addAction(L10n::tr(QStringLiteral("menu.invert_selection")), this,
                    [this] { m_inputs.model.catalog().invertVisibleSelection(); });
    menu->addSeparator();
    menu->addAction(SymbolCatalog::icon("checklist"_sym, QColor(128, 128, 128)),
                    L10n::tr(QStringLiteral("catalog.plans.from_selection")), this,
                    &CatalogWorkspace::openPlanEditorFromSelection);
    menu->addSeparator();
    // Clears the whole selection, including devices the filters currently hide. The two entries at
    // the top go through the visible devices instead.
    menu->addAction(L10n::tr(QStringLiteral("menu.deselect_all")), this,
                    [this] { m_inputs.model.setSelectedDeviceIDs({}); });
    m_selectionActions->setMenu(menu);
    row->addWidget(m_selectionActions);

    m_downloadSelection = new QPushButton(SymbolCatalog::icon("arrow.down"_sym, Qt::white),
                                          L10n::tr(QStringLiteral("dashboard.action.download")), surface);
    m_downloadSelection->setObjectName(QStringLiteral("catalog-download-selection"));
    m_downloadSelection->setDefault(true);
    // The tooltip spells the shortcut in the platform's own notation; the key must match the one
    // set in the constructor.
    m_downloadSelection->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText));
    connect(m_downloadSelection, &QPushButton::clicked, this, &CatalogWorkspace::downloadSelection);
    row->addWidget(m_downloadSelection);
    outer->addWidget(surface);
}

// --- Derived values -----------------------------------------------------------------------------

QStringList CatalogWorkspace::visibleIdentifiers() const
{
    // The identifiers come out in the order in which the filtered devices are listed.
    QStringList identifiers;
    for (const IPSWDevice& device : m_inputs.model.filteredDevices())
        identifiers.append(device.identifier);
    return identifiers;
}

bool CatalogWorkspace::allVisibleSelected() const
{
    const QList<IPSWDevice>& shown = m_inputs.model.filteredDevices();
    // all_of is true for an empty list, so this case is answered first. Otherwise an empty page
    // would count as fully selected.
    if (shown.isEmpty())
        return false;
    const QSet<QString>& selection = m_inputs.model.selectedDeviceIDs();
    return std::all_of(shown.cbegin(), shown.cend(),
                       [&](const IPSWDevice& device) { return selection.contains(device.identifier); });
}

// Counts selected devices that the current filters leave out. With A, B and C selected and B and D
// visible the result is 2.
int CatalogWorkspace::hiddenSelectedCount() const
{
    const QSet<QString>& visible = m_inputs.model.visibleDeviceIdentifiers();
    int hidden = 0;
    for (const QString& identifier : m_inputs.model.selectedDeviceIDs())
        hidden += visible.contains(identifier) ? 0 : 1;
    return hidden;
}

QString CatalogWorkspace::selectedCountText() const
{
    return L10n::trPlural(QStringLiteral("premium.catalog.selected_format"),
                          qint64(m_inputs.model.selectedDeviceIDs().size()),
                          qint64(m_inputs.model.selectedDeviceIDs().size()));
}

// Separates three outcomes. Zero bytes with no unknown sizes means there is nothing to say. Known
// sizes alone give the plain total. If two devices add up to 12 GB and a third has no size, the
// text carries 12 GB and the count 1.
std::optional<QString> CatalogWorkspace::selectedSizeText() const
{
    const CatalogSelection::DownloadSize size = m_inputs.model.catalog().selectedDownloadSize();
    if (size.totalBytes == 0 && size.devicesWithoutSize == 0)
        return std::nullopt;
    // With sizes missing for the whole selection this is the text for zero bytes, and the count
    // added below explains it.
    const QString bytes = FirmwareStorage::byteCountFormatter().string(size.totalBytes);
    if (size.devicesWithoutSize == 0)
        return bytes;
    return L10n::tr(QStringLiteral("premium.catalog.selected_size_partial %@ %lld"), bytes,
                    qint64(size.devicesWithoutSize));
}

std::optional<QString> CatalogWorkspace::hiddenSelectedText() const
{
    const int hidden = hiddenSelectedCount();
    // No text rather than a zero, so the detail line leaves this part out.
    if (hidden < 1)
        return std::nullopt;
    return L10n::countText(QStringLiteral("premium.catalog.selected_hidden_format"), qint64(hidden));
}

// --- Actions ------------------------------------------------------------------------------------

void CatalogWorkspace::refreshCatalog()
{
    // The load can outlive the page. The pointer is checked when the task starts, and nothing of
    // the page is used after the await, so closing the page meanwhile does no harm here.
    QPointer<CatalogWorkspace> self(this);
    Async::spawn([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->m_inputs.model.loadCatalog();
    });
}

// Uses the same test as the button's label in refreshCountLine, so the click does what the label
// says. A partly selected page is completed first, and the next click clears it.
void CatalogWorkspace::toggleVisibleSelection()
{
    if (allVisibleSelected())
        m_inputs.model.catalog().deselectVisibleDevices();
    else
        m_inputs.model.catalog().selectVisibleDevices();
}

// Shared by the button and both shortcuts. With nothing selected the loop has no devices, so a key
// press queues nothing.
void CatalogWorkspace::downloadSelection()
{
    const auto& downloads = m_inputs.model.dependencies().downloads;
    if (!downloads)
        return;
    // The queue leaves a download that is already under way alone.
    for (const IPSWDevice& device : m_inputs.model.catalog().selectedDevices())
        downloads->enqueueDownload(device, std::nullopt);
}

void CatalogWorkspace::openVersionPicker(const QString& identifier, const QRect& anchor)
{
    // The old picker goes first. Its hide event runs the dismissed callback at once and clears
    // m_pickerOpen, which would undo the new picker's flag if this came after it was set.
    if (m_picker)
        m_picker->close();
    const int row = m_devices->rowOf(identifier);
    // A device that has left the list, or has a download running, gets no picker. The rows of an
    // open picker are disabled under the same condition.
    if (row < 0 || m_devices->item(row).hasActiveDownload())
        return;
    QPointer<CatalogWorkspace> self(this);
    auto* picker = new CatalogVersionPicker(
        m_devices->item(row).device, m_inputs.model, m_inputs.settings,
        [self] {
            if (self)
                self->m_pickerOpen = false;
        },
        this);
    // A popup is a window of its own and does not take over its parent's palette by itself. Both
    // values are handed over before popUp, so the first sizing and painting already use them.
    KitEnvironment::set(picker, KitEnvironment::of(this));
    picker->setPalette(palette());
    m_picker = picker;
    m_pickerOpen = true;
    picker->popUp(anchor);
}

void CatalogWorkspace::openPlanEditorFromSelection()
{
    const QSet<QString>& selection = m_inputs.model.selectedDeviceIDs();
    // The selection is a set, so the devices enter the draft in no defined order. The new id tells
    // this draft from earlier ones.
    m_planDraft = PlanEditorDraft{QUuid::createUuid(), QStringList(selection.cbegin(), selection.cend())};
    // The draft stays in place even when there is no editor to show it.
    if (!m_inputs.planEditor)
        return;
    QPointer<CatalogWorkspace> self(this);
    const QUuid id = m_planDraft->id;
    // The id guards against a late callback. If the sheet of draft A reports back after draft B
    // has been opened, the ids differ and B's sheet stays up.
    m_planSheet = m_inputs.planEditor(*m_planDraft, [self, id] {
        if (self && self->m_planDraft && self->m_planDraft->id == id)
            self->closePlanEditor();
    });
}

// Safe to call with nothing open. The draft is dropped before the sheet closes, so a callback from
// that closing finds no draft and does not come back here.
void CatalogWorkspace::closePlanEditor()
{
    m_planDraft.reset();
    if (m_planSheet) {
        // The member is cleared first and the work is done on a local copy, so nothing reached
        // from close() sees a sheet that is on its way out. deleteLater lets handlers of the sheet
        // that are still running finish.
        QWidget* sheet = m_planSheet;
        m_planSheet.clear();
        sheet->close();
        sheet->deleteLater();
    }
}

QMenu* CatalogWorkspace::makeContextMenu(const QString& identifier, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const int row = m_devices->rowOf(identifier);
    // An unknown identifier gives an empty menu and not null, so the caller can show or delete the
    // result without a check.
    if (row < 0)
        return menu;
    // A copy taken when the menu is built. The entries reflect that moment and do not follow later
    // changes while the menu is open.
    const CatalogDeviceItem item = m_devices->item(row);
    const QColor ink = KitEnvironment::of(this).primary();
    menu->addAction(item.selected ? SymbolCatalog::icon("minus.circle"_sym, ink)
                                  : SymbolCatalog::icon("plus.circle"_sym, ink),
                    L10n::tr(item.selected ? QStringLiteral("context.deselect") : QStringLiteral("context.select")),
                    this, [this, identifier] { m_inputs.model.catalog().toggleSelection(identifier); });
    menu->addAction(SymbolCatalog::icon("info.circle"_sym, ink), L10n::tr(QStringLiteral("premium.action.inspector")),
                    this, [this, identifier] {
                        if (m_inputs.showInspector)
                            m_inputs.showInspector(identifier);
                    });
    menu->addAction(SymbolCatalog::icon("doc.on.doc"_sym, ink), L10n::tr(QStringLiteral("context.copy_identifier")),
                    this, [identifier] {
                        // This action captures just the identifier, so it needs neither the page's
                        // data nor the device's row.
                        QClipboard* clipboard = QGuiApplication::clipboard();
                        clipboard->clear();
                        clipboard->setText(identifier);
                    });
    menu->addSeparator();
    QAction* download = menu->addAction(SymbolCatalog::icon("arrow.down.circle"_sym, ink),
                                        L10n::tr(QStringLiteral("download.action.download")), this, [this, item] {
                                            // The same deferred request as the card's download
                                            // button. The device is copied again, so the task does
                                            // not depend on the menu, which deletes itself.
                                            QPointer<CatalogWorkspace> self(this);
                                            const IPSWDevice device = item.device;
                                            Async::spawn([self, device] {
                                                if (self && self->m_inputs.model.dependencies().downloads)
                                                    self->m_inputs.model.dependencies().downloads->enqueueDownload(
                                                        device, std::nullopt);
                                            });
                                        });
    download->setObjectName(QStringLiteral("download.action.download"));
    // The entry stays in the menu but is disabled during a download, so the menu keeps its shape.
    download->setEnabled(!item.hasActiveDownload());
    return menu;
}

// --- Following the model --------------------------------------------------------------------------

void CatalogWorkspace::modelValueChanged(int property)
{
    // Maps a published property to the parts of the page that read it. A method that starts to
    // read another property needs that property added here, or its part goes stale; properties not
    // listed are ignored.
    switch (PublishedProperty(property)) {
    case PublishedProperty::catalogLoadProgress:
        // Overlays are closed before the page switches its content.
        loadingDidChange();
        refreshState();
        break;
    case PublishedProperty::devices:
    case PublishedProperty::deviceLoadError:
    case PublishedProperty::catalogLoadWarning:
    case PublishedProperty::hasCompletedCatalogLoad:
        // These values decide between the error page and the stale notice, so both are recomputed
        // together.
        refreshStale();
        refreshState();
        break;
    case PublishedProperty::filteredDevices:
        // The visible set feeds the toggle, the choice of content and the number of hidden
        // selected devices, so the selection bar changes too although the selection did not.
        refreshCountLine();
        refreshState();
        refreshSelectionBar();
        break;
    case PublishedProperty::deviceCountLabel: refreshCountLine(); break;
    case PublishedProperty::selectedDeviceIDs:
    case PublishedProperty::firmwareCatalog:
        // The selection decides the toggle's wording. The firmware catalogue matters for the
        // download size in the selection bar.
        refreshCountLine();
        refreshSelectionBar();
        break;
    case PublishedProperty::companionRequest: refreshCompanion(); break;
    default: break;
    }
}

// Leaves out the companion request on purpose of order: the constructor handles it separately
// afterwards, because it can open the inspector.
void CatalogWorkspace::refreshAll()
{
    refreshStale();
    refreshCountLine();
    refreshState();
    refreshSelectionBar();
}

void CatalogWorkspace::refreshStale()
{
    const IPSWViewModel& model = m_inputs.model;
    std::optional<QString> message;
    // An error becomes a notice here just when devices are still listed. Without devices it
    // belongs to the error page in refreshState. An error with devices takes precedence over a
    // warning.
    if (model.deviceLoadError() && !model.devices().isEmpty())
        message = model.deviceLoadError();
    else if (model.catalogLoadWarning())
        message = model.catalogLoadWarning();
    m_stale->setVisible(message.has_value());
    m_staleMessage->setText(message.value_or(QString()));
}

void CatalogWorkspace::refreshCountLine()
{
    m_count->setText(m_inputs.model.deviceCountLabel());
    const int visible = int(m_inputs.model.filteredDevices().size());
    // With no visible devices there is nothing to toggle, so the link is hidden.
    m_selectVisible->setVisible(visible > 0);
    // With 12 visible devices the link offers to select 12, and once those 12 are selected it
    // offers to select none. A partial selection still names the full 12.
    const QString toggle = allVisibleSelected()
        ? L10n::tr(QStringLiteral("catalog.select_visible.none"))
        : L10n::countText(QStringLiteral("catalog.select_visible %lld"), qint64(visible));
    // Layout work is done just when the wording changes. updateGeometry then lets the row give the
    // link its new width.
    if (toggle != m_selectVisible->text()) {
        m_selectVisible->setText(toggle);
        m_selectVisible->updateGeometry();
    }
}

void CatalogWorkspace::refreshState()
{
    const IPSWViewModel& model = m_inputs.model;
    // The tests run in order of precedence: waiting, then an error with no devices, then devices.
    // A failed load that still has devices passes the error test, so they stay visible under the
    // stale notice.
    enum class Shown { progress, error, devices, empty } shown = Shown::empty;
    if (model.isAwaitingCatalog())
        shown = Shown::progress;
    else if (model.deviceLoadError() && model.devices().isEmpty())
        shown = Shown::error;
    else if (!model.filteredDevices().isEmpty())
        shown = Shown::devices;
    m_progress->setVisible(shown == Shown::progress);
    m_error->setVisible(shown == Shown::error);
    // The text is replaced just while the error page is shown; the hidden page may keep an old
    // one.
    if (shown == Shown::error)
        m_error->messageLabel()->setText(model.deviceLoadError().value_or(QString()));
    m_view->setVisible(shown == Shown::devices);
    m_noResults->setVisible(shown == Shown::empty);
}

void CatalogWorkspace::refreshSelectionBar()
{
    const bool any = !m_inputs.model.selectedDeviceIDs().isEmpty();
    m_selectionBar->setVisible(any);
    // Without a selection Ctrl+Return is released along with the bar.
    m_shortcut->setEnabled(any);
    // The hidden bar keeps its old texts, which are rewritten before the next selection is shown.
    if (!any)
        return;
    m_selectionCount->setText(selectedCountText());
    QStringList details;
    if (const auto size = selectedSizeText())
        details.append(*size);
    if (const auto hidden = hiddenSelectedText())
        details.append(*hidden);
    // Either part can be missing. Joining a list puts the gap between two parts and leaves none
    // beside a single one, and an empty list hides the line.
    m_selectionDetail->setText(details.join(QStringLiteral("    ")));
    m_selectionDetail->setVisible(!details.isEmpty());
}

void CatalogWorkspace::refreshPresentation()
{
    const CatalogPresentation presentation = m_inputs.settings.catalogPresentation();
    // Brings the switch in line with the settings, which matters when the value was changed
    // somewhere else.
    m_presentation->setPresentation(presentation);
    m_view->setDensity(m_inputs.settings.interfaceDensity());
    // The compact flag comes from the page's width and is passed along here, so the view has the
    // density, the flag and the presentation set together.
    m_view->setCompact(m_compact);
    m_view->setPresentation(presentation == CatalogPresentation::list ? CatalogDeviceDelegate::Presentation::list
                                                                      : CatalogDeviceDelegate::Presentation::grid);
}

void CatalogWorkspace::refreshCompanion()
{
    const std::optional<CompanionFirmwareRequest>& request = m_inputs.model.companionRequest();
    if (m_banner) {
        // deleteLater keeps the old banner alive until control returns to the event loop, in case
        // one of its own handlers led here. Clearing the member lets the code below tell whether
        // there is a new banner.
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    if (request && m_inputs.companionBanner) {
        m_banner = m_inputs.companionBanner(*request);
        // The factory may return nothing, which is treated like having no banner.
        if (m_banner)
            m_bannerSlot->layout()->addWidget(m_banner);
    }
    // An empty slot is hidden so that it does not add the layout's 16 pixel spacing above the
    // page.
    m_bannerSlot->setVisible(m_banner != nullptr);
    if (!request)
        return;
    const QList<IPSWDevice>& devices = m_inputs.model.devices();
    // The inspector opens just for a device in the loaded list. A request for another identifier
    // still gets its banner.
    const bool listed = std::any_of(devices.cbegin(), devices.cend(),
                                    [&](const IPSWDevice& device) { return device.identifier == request->identifier; });
    if (listed && m_inputs.showInspector)
        m_inputs.showInspector(request->identifier);
}

void CatalogWorkspace::loadingDidChange()
{
    const bool loading = m_inputs.model.catalogLoadProgress().has_value();
    // Progress is published repeatedly during a load. Comparing with the previous value picks out
    // the change from idle to loading, so later updates do not close things again.
    const bool started = loading && !m_wasLoading;
    m_wasLoading = loading;
    if (!started)
        return;
    closePlanEditor();
    // The picker watches for a load as well, so it may already be closing or gone; the pointer
    // check covers the latter.
    if (m_picker)
        m_picker->close();
}

void CatalogWorkspace::applyTint()
{
    const QColor tint = ThemePalette::accentRGB(m_inputs.settings.selectedTheme()).toColor();
    m_bar->setTint(tint);
    m_view->setTint(tint);
    // The symbol's colour is part of the pixmap, so a new tint needs a new pixmap. The same holds
    // for the style sheet below, whose colours are fixed text. darker(125) divides the brightness
    // by 1.25 and lighter(150) multiplies it by 1.5, so a brightness of 160 gives 128 when pressed
    // and 240 for the focus ring.
    m_selectionSymbol->setPixmap(SymbolCatalog::pixmap("checkmark.circle.fill"_sym, tint, 18, devicePixelRatioF()));
    // The prominent button: the accent's fill under white text.
    m_downloadSelection->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 5px 12px; }"
            "QPushButton:pressed { background: %2; }"
            "QPushButton:focus { border: 2px solid %3; }")
            .arg(tint.name(), tint.darker(125).name(), tint.lighter(150).name()));
}

// Passes the change on to child views that need to be told, then repaints the page itself.
void CatalogWorkspace::environmentChanged()
{
    m_error->environmentChanged();
    m_noResults->environmentChanged();
    m_presentation->environmentChanged();
    update();
}

void CatalogWorkspace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool compact = width() < compactWidth;
    // Resizing sends many events, so the view is told just when the width crosses the limit. A
    // width equal to compactWidth is not compact.
    if (compact != m_compact) {
        m_compact = compact;
        m_view->setCompact(compact);
    }
}

void CatalogWorkspace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The count and the toggle are read again whenever the page is shown, in addition to the
    // updates that follow the model.
    refreshCountLine();
}

// Null before the first picker and again once a closed one has been deleted, so callers have to
// check the result.
CatalogVersionPicker* CatalogWorkspace::versionPicker() const
{
    return m_picker.data();
}

/*
 * Shows the firmware files on disk as a searchable, filterable and sortable page, and carries out
 * what is asked of a file: update, reveal, copy path, open in the companion, delete. State flows
 * one way: a control writes a setting, a model value or a member, and the signal or setter that
 * follows leads to refresh(), which derives rows, labels, chips and the visible state afresh from
 * the model. Look and density go through refreshPresentation() and applyTint() instead, without
 * rebuilding the rows. Records are copied before an action runs, since the action may change the
 * list they came from.
 */
#include "Workspaces/Library/FirmwareLibraryWorkspace.h"

#include "Devices/AlertSounding.h"
#include "Devices/CompanionApp.h"
#include "Library/FirmwareLibraryAuditor.h"
#include "Library/LibraryFamily.h"
#include "Library/LibraryRecordOrder.h"
#include "Model/LockedByteCountFormatter.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/BrowserControls.h"
#include "Shell/Kit/BrowserFilterChip.h"
#include "Shell/Kit/BrowserFilterRow.h"
#include "Shell/Kit/BrowserPresentationPicker.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/PremiumEmptyState.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/SymbolView.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Support/Async/Spawn.h"
#include "Support/Async/TimerScheduler.h"
#include "Support/Json/RawValue.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "ViewModel/IPSWViewModel.h"
#include "ViewModel/SortDirectionOption.h"
#include "Workspaces/Catalog/BrowserSortMenu.h"
#include "Workspaces/Catalog/OpenInTidewellButton.h"
#include "Workspaces/Library/LibraryAuditPanel.h"
#include "Workspaces/Library/LibraryModel.h"
#include "Workspaces/Library/LibraryPresentation.h"
#include "Workspaces/Library/LibraryStoragePanel.h"
#include "Workspaces/Library/LibraryView.h"
#include "Workspaces/TransferOperations.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The updates banner's surface: orange at 0.08 in a rounded rectangle of radius 14.
class LibraryBannerSurface : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(shape, withOpacity(KitStyle::orange(), 0.08));
    }
};

// Makes one checkable button. It does not enforce a single choice by itself; the exclusive
// QButtonGroup in buildControls() does that for the two segments.
QToolButton* groupingSegment(const QString& title, SymbolName symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setIcon(SymbolCatalog::icon(symbol, KitStyle::secondaryLabel(false)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setToolTip(L10n::tr(QStringLiteral("library.group.help")));
    return button;
}

} // namespace

// Builds in a fixed order: defaults for missing inputs, then the widgets, then the connections,
// then the first fill. The handlers and the three refresh calls at the end use widgets made in
// buildControls() and buildContent() without checking for null, so nothing that may reach them can
// move ahead of those two calls.
FirmwareLibraryWorkspace::FirmwareLibraryWorkspace(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_rows(new LibraryModel(this))
{
    setObjectName(QStringLiteral("library-workspace"));
    if (!m_inputs.scheduler)
        m_inputs.scheduler = Async::TimerScheduler::shared();
    // Without a deleter from outside, deletion goes to the model. The function object holds a
    // reference to the model, not a copy, so the model has to outlive it.
    if (!m_inputs.deleteRecord) {
        IPSWViewModel& model = m_inputs.model;
        m_inputs.deleteRecord = [&model](const LocalFirmwareRecord& record) { model.deleteLocalFirmware(record); };
    }
    // Needs the scheduler chosen above, so the default has to be filled in first. Typed text
    // reaches applySearch() through here, while an empty text and a reset go round it.
    m_searchDebounce = std::make_unique<Async::Debounce<QString>>(std::chrono::milliseconds(searchDelayMilliseconds),
                                                                  m_inputs.scheduler,
                                                                  [this](const QString& text) { applySearch(text); });

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_page = new WorkspaceBrowserPage(L10n::tr(QStringLiteral("workspace.library")),
                                      L10n::tr(QStringLiteral("premium.library.subtitle")), m_inputs.settings, this);
    stack->addWidget(m_page);
    buildControls();
    buildContent();

    // The property goes on as a plain int and is turned back into the enum in modelValueChanged(),
    // which picks out the values this page depends on.
    connect(&m_inputs.model, &IPSWViewModel::publishedValueChanged, this,
            [this](PublishedProperty property) { modelValueChanged(int(property)); });
    connect(&m_inputs.settings, &AppSettings::libraryGroupingChanged, this, &FirmwareLibraryWorkspace::refresh);
    connect(&m_inputs.settings, &AppSettings::libraryPresentationChanged, this,
            &FirmwareLibraryWorkspace::refreshPresentation);
    connect(&m_inputs.settings, &AppSettings::interfaceDensityChanged, this,
            &FirmwareLibraryWorkspace::refreshPresentation);
    // The delete mode names both the delegate's delete button and a confirmation that may be open
    // at this moment, so both are brought up to date.
    connect(&m_inputs.settings, &AppSettings::deleteModeChanged, this, [this] {
        refreshPresentation();
        refreshTrashTexts();
    });
    connect(&m_inputs.settings, &AppSettings::selectedThemeChanged, this, &FirmwareLibraryWorkspace::applyTint);
    connect(m_view, &LibraryView::contextMenuRequested, this, [this](int row, const QPoint& at) {
        // A copy: what the menu does may change the rows (and the records they refer to).
        const LocalFirmwareRecord record = *m_rows->item(row).record;
        QMenu* menu = makeContextMenu(record, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    connect(m_view->libraryDelegate(), &LibraryDelegate::buttonClicked, this,
            [this](int row, LibraryCellLayout::Button button, const QRect& rect) {
                // The row number comes from a click in the view and is checked against the present
                // rows before it is used as an index.
                if (row < 0 || row >= m_rows->rowCount())
                    return;
                const LibraryItem& item = m_rows->item(row);
                // Expanding or collapsing needs just the group's ID, so it is done and left before
                // the record pointer is followed below. The disclosure case in the switch is
                // therefore not reached; it is there to cover the enum.
                if (button == LibraryCellLayout::Button::disclosure) {
                    m_rows->toggleExpanded(item.groupID);
                    return;
                }
                // A copy: the action may change the rows (and the records they refer to).
                const LocalFirmwareRecord record = *item.record;
                switch (button) {
                case LibraryCellLayout::Button::disclosure: break;
                case LibraryCellLayout::Button::update: downloadUpdate(record); break;
                case LibraryCellLayout::Button::companion: openInCompanion(record); break;
                case LibraryCellLayout::Button::reveal: reveal(record); break;
                case LibraryCellLayout::Button::trash: requestTrash(record); break;
                }
                Q_UNUSED(rect);
            });

    // Gives the view its density, presentation and delete action, then the tint, then the rows.
    // applyTint() already creates the first chips, which works before any refresh() because
    // families() brings the library's derived lists up to date by itself.
    refreshPresentation();
    applyTint();
    refresh();
}

// The confirmation is a child of the top-level window, not of this widget, so Qt would not destroy
// it along with the workspace. It is deleted here so that it cannot stay open on its own.
FirmwareLibraryWorkspace::~FirmwareLibraryWorkspace()
{
    if (m_confirmation)
        delete m_confirmation.data();
}

// Builds the toolbar and the still empty filter row, whose chips come later from refreshChips().
// The sort menu gets functions rather than values: it reads key and direction from this object
// when it asks, which is why the setters call its refresh() after a change.
void FirmwareLibraryWorkspace::buildControls()
{
    BrowserSortMenu::Inputs sort;
    for (LibrarySortKey key : {LibrarySortKey::date, LibrarySortKey::name, LibrarySortKey::size})
        sort.keys.append(RawValues::text(key));
    // The menu handles keys as strings, so each is parsed back into the enum. An unknown string is
    // titled like the date key here, whereas setSelection below ignores it and leaves the sorting
    // as it is.
    sort.keyTitle = [](const QString& key) {
        return LibrarySortKeys::title(RawValues::parse<LibrarySortKey>(key).value_or(LibrarySortKey::date));
    };
    sort.selection = [this] { return RawValues::text(m_sortKey); };
    sort.setSelection = [this](const QString& key) {
        if (const auto parsed = RawValues::parse<LibrarySortKey>(key))
            setSortKey(*parsed);
    };
    sort.ascending = [this] { return m_sortAscending; };
    sort.setAscending = [this](bool ascending) { setSortAscending(ascending); };
    sort.directions = [this] { return SortDirectionOption::options(m_sortKey); };
    sort.help = [] { return std::optional<QString>(); };
    m_sortMenu = new BrowserSortMenu(std::move(sort));

    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_sortMenu);
    auto* picker = new QWidget(controls);
    picker->setObjectName(QStringLiteral("library-grouping"));
    picker->setAccessibleName(L10n::tr(QStringLiteral("library.group.label")));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(2);
    m_flatButton = groupingSegment(L10n::tr(QStringLiteral("library.group.flat")), "list.bullet"_sym, picker);
    m_deviceButton =
        groupingSegment(L10n::tr(QStringLiteral("library.group.device")), "square.stack.3d.up"_sym, picker);
    // With an exclusive group, checking one segment unchecks the other, and clicking the checked
    // one leaves it checked, so the picker cannot end up with no choice once one has been made.
    auto* group = new QButtonGroup(picker);
    group->setExclusive(true);
    group->addButton(m_flatButton);
    group->addButton(m_deviceButton);
    segments->addWidget(m_flatButton);
    segments->addWidget(m_deviceButton);
    // A click just writes the setting. The rows regroup when libraryGroupingChanged arrives and
    // runs refresh(), so a change made elsewhere takes the same path.
    connect(m_flatButton, &QToolButton::clicked, this,
            [this] { m_inputs.settings.setLibraryGrouping(LibraryGrouping::flat); });
    connect(m_deviceButton, &QToolButton::clicked, this,
            [this] { m_inputs.settings.setLibraryGrouping(LibraryGrouping::byDevice); });
    row->addWidget(picker);
    // The toolbar's items: grid or list, the download folder.
    m_presentation = new BrowserPresentationPicker(m_inputs.settings.libraryPresentation(), controls);
    connect(m_presentation, &BrowserPresentationPicker::chosen, this,
            [this](CatalogPresentation presentation) { m_inputs.settings.setLibraryPresentation(presentation); });
    row->addWidget(m_presentation);
    auto* openFolder = new QToolButton(controls);
    openFolder->setObjectName(QStringLiteral("library-open-folder"));
    openFolder->setIcon(SymbolCatalog::icon("folder"_sym, KitStyle::secondaryLabel(false)));
    openFolder->setAccessibleName(L10n::tr(QStringLiteral("menu.open_folder")));
    openFolder->setToolTip(L10n::tr(QStringLiteral("menu.open_folder")));
    openFolder->setAutoRaise(true);
    openFolder->setFocusPolicy(Qt::StrongFocus);
    connect(openFolder, &QToolButton::clicked, this, [this] { m_inputs.model.openDownloadFolder(); });
    row->addWidget(openFolder);
    // Kept as a member because refresh() hides it while the library is empty, when there would be
    // no owned devices to add.
    m_watchOwned = new QToolButton(controls);
    m_watchOwned->setObjectName(QStringLiteral("library-watch-owned"));
    m_watchOwned->setIcon(SymbolCatalog::icon("binoculars"_sym, KitStyle::secondaryLabel(false)));
    m_watchOwned->setAccessibleName(L10n::tr(QStringLiteral("settings.watched.add_owned")));
    m_watchOwned->setToolTip(L10n::tr(QStringLiteral("settings.watched.add_owned")));
    m_watchOwned->setAutoRaise(true);
    m_watchOwned->setFocusPolicy(Qt::StrongFocus);
    connect(m_watchOwned, &QToolButton::clicked, this, &FirmwareLibraryWorkspace::watchOwnedDevices);
    row->addWidget(m_watchOwned);

    m_controls = new BrowserControls(QString(), controls);
    m_page->addControl(m_controls);
    m_filterRow = new BrowserFilterRow;
    m_filterRow->setObjectName(QStringLiteral("library-filter-row"));
    m_page->addControl(m_filterRow);
}

// Builds the updates banner, the stack of five states and the storage panel below it. The states
// are made once and stay alive; refresh() merely picks which one is in front and whether the
// banner is visible.
void FirmwareLibraryWorkspace::buildContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // The updates banner.
    m_banner = new LibraryBannerSurface(content);
    m_banner->setObjectName(QStringLiteral("library-updates-banner"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(16, 16, 16, 16);
    bannerRow->setSpacing(14);
    bannerRow->addWidget(new SymbolView("arrow.up.circle.fill"_sym, 22, QSize(26, 26), KitStyle::orange(), m_banner));
    auto* bannerTexts = new QVBoxLayout;
    bannerTexts->setSpacing(2);
    bannerTexts->addWidget(
        KitText::label(L10n::tr(QStringLiteral("updates.banner.title")), KitText::font(13, QFont::DemiBold), m_banner));
    // Starts empty; refresh() fills in the message with the number of updates.
    m_bannerMessage = KitText::label(QString(), KitText::font(10), m_banner);
    m_bannerMessage->setForegroundRole(QPalette::PlaceholderText);
    m_bannerMessage->setWordWrap(true);
    bannerTexts->addWidget(m_bannerMessage);
    bannerRow->addLayout(bannerTexts, 1);
    auto* downloadAll = new QPushButton(L10n::tr(QStringLiteral("updates.banner.download")), m_banner);
    connect(downloadAll, &QPushButton::clicked, this, [this] { m_inputs.model.downloadAllUpdates(); });
    bannerRow->addWidget(downloadAll);
    auto* dismiss = new QToolButton(m_banner);
    dismiss->setIcon(SymbolCatalog::icon("xmark"_sym, KitStyle::secondaryLabel(false)));
    dismiss->setAccessibleName(L10n::tr(QStringLiteral("premium.action.dismiss")));
    dismiss->setToolTip(L10n::tr(QStringLiteral("premium.action.dismiss")));
    dismiss->setFocusPolicy(Qt::StrongFocus);
    // Only sets the model's flag. The banner disappears when the model reports
    // isUpdateBannerDismissed and refresh() reads it again.
    connect(dismiss, &QToolButton::clicked, this, [this] { m_inputs.model.setIsUpdateBannerDismissed(true); });
    bannerRow->addWidget(dismiss);
    column->addWidget(m_banner);

    // The state content.
    m_states = new QStackedWidget(content);
    m_view = new LibraryView(*m_rows, m_states);
    m_states->addWidget(m_view);
    m_scanning = new QWidget(m_states);
    m_scanning->setObjectName(QStringLiteral("library-scanning"));
    auto* scanningColumn = new QVBoxLayout(m_scanning);
    scanningColumn->setSpacing(12);
    scanningColumn->addStretch(1);
    auto* spinner = new QProgressBar(m_scanning);
    // A range of 0 to 0 turns a QProgressBar into a busy indicator, as a scan has no known end
    // here.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    scanningColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* scanningText =
        KitText::label(L10n::tr(QStringLiteral("premium.library.scanning")), KitText::font(12), m_scanning);
    scanningText->setForegroundRole(QPalette::PlaceholderText);
    scanningColumn->addWidget(scanningText, 0, Qt::AlignHCenter);
    scanningColumn->addStretch(1);
    m_states->addWidget(m_scanning);
    // The button's handler is an optional input: when it was not supplied, a click does nothing.
    m_noAccess = new PremiumEmptyState(
        L10n::tr(QStringLiteral("premium.library.no_access.title")),
        L10n::tr(QStringLiteral("premium.library.no_access.message")), "lock.shield"_sym,
        L10n::tr(QStringLiteral("help.open_settings")),
        [this] {
            if (m_inputs.openAccessSettings)
                m_inputs.openAccessSettings();
        },
        m_states);
    m_states->addWidget(m_noAccess);
    m_noResults = new PremiumEmptyState(
        L10n::tr(QStringLiteral("search.no_results")),
        L10n::tr(QStringLiteral("premium.library.empty.filtered_message")), "externaldrive"_sym,
        L10n::tr(QStringLiteral("filters.reset")), [this] { resetFilters(); }, m_states);
    m_states->addWidget(m_noResults);
    // This state has no button, as neither a reset nor a settings page would bring files into an
    // empty library.
    m_empty = new PremiumEmptyState(L10n::tr(QStringLiteral("premium.library.empty.title")),
                                    L10n::tr(QStringLiteral("premium.library.empty.message")), "externaldrive"_sym,
                                    std::nullopt, nullptr, m_states);
    m_states->addWidget(m_empty);
    // Each state is at least 380 high; the files are as tall as they are (an explicit
    // minimum on the stack would stand for the view's height in the page's layout).
    for (QWidget* state : {m_scanning, static_cast<QWidget*>(m_noAccess), static_cast<QWidget*>(m_noResults),
                           static_cast<QWidget*>(m_empty)})
        state->setMinimumHeight(380);
    column->addWidget(m_states, 1);

    auto* storage = new LibraryStoragePanel(m_inputs.model, m_inputs.settings, content);
    // The audit needs a verifier. Without one neither the auditor nor its panel is made, and the
    // storage panel stands alone.
    if (m_inputs.verifier) {
        m_auditor = new FirmwareLibraryAuditor(m_inputs.verifier, FirmwareLibraryAuditor::liveFilesInFlight, this);
        storage->setAuditPanel(new LibraryAuditPanel(*m_auditor, m_inputs.model));
    }
    m_storage = storage;
    column->addWidget(m_storage);
    m_page->addFillingContent(content);
}

// Listed are the model values that refresh() or the helpers it calls read. A new dependency in
// refresh() needs its property added here, or the page would keep showing the old value until
// something else refreshed it.
void FirmwareLibraryWorkspace::modelValueChanged(int property)
{
    switch (PublishedProperty(property)) {
    case PublishedProperty::downloadedFirmware:
    case PublishedProperty::firmwareUpdatesAvailable:
    case PublishedProperty::unsignedLocalFirmware:
    case PublishedProperty::devices:
    case PublishedProperty::isScanningLibrary:
    case PublishedProperty::libraryAccessDenied:
    case PublishedProperty::isUpdateBannerDismissed: refresh(); break;
    default: break;
    }
}

// --- Search --------------------------------------------------------------------------------------

void FirmwareLibraryWorkspace::setSearchText(const QString& text)
{
    // The same text is dropped only if it is already on its way or already applied. If hiding the
    // page cancelled it, neither holds, and sending the same text again has to be able to start
    // the delay anew.
    if (m_search == text && (m_searchDebounce->isPending() || m_appliedSearch == text))
        return;
    m_search = text;
    // Clearing the search takes effect at once. The cancel comes first, because a text still
    // waiting would otherwise arrive afterwards and filter the rows again.
    if (text.isEmpty()) {
        m_searchDebounce->cancel();
        applySearch(text);
    } else if (isVisible() || !testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        m_searchDebounce->send(text);
    }
}

// Returns early when the text is already in effect: typing "17" and going back to the old text
// within the delay costs no rebuild.
void FirmwareLibraryWorkspace::applySearch(const QString& text)
{
    if (m_appliedSearch == text)
        return;
    m_appliedSearch = text;
    refresh();
}

// Picks up a search that was held back or cancelled while hidden. For example, with "17" asked for
// and an empty text applied, the two differ and nothing is pending, so "17" is sent now and
// applied after the usual delay.
void FirmwareLibraryWorkspace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_search != m_appliedSearch && !m_searchDebounce->isPending())
        m_searchDebounce->send(m_search);
}

// Stops a waiting search so that the rows are not rebuilt for a page nobody sees. m_search keeps
// the text, from which showEvent() starts it again.
void FirmwareLibraryWorkspace::hideEvent(QHideEvent* event)
{
    m_searchDebounce->cancel();
    QWidget::hideEvent(event);
}

// Sets both search texts directly instead of calling setSearchText(), so filter and search are
// cleared with a single refresh. The signal comes last, when the state is already consistent: a
// receiver that answers with setSearchText("") hits the early return there.
void FirmwareLibraryWorkspace::resetFilters()
{
    m_filter = LibraryFilter::all();
    m_search.clear();
    m_searchDebounce->cancel();
    m_appliedSearch.clear();
    refresh();
    Q_EMIT searchTextReset();
}

// --- Sort and filter -----------------------------------------------------------------------------

void FirmwareLibraryWorkspace::setSortKey(LibrarySortKey key)
{
    if (key == m_sortKey)
        return;
    m_sortKey = key;
    m_sortAscending = LibraryPresentation::startsAscending(key);
    m_sortMenu->refresh();
    refresh();
}

void FirmwareLibraryWorkspace::setSortAscending(bool ascending)
{
    if (ascending == m_sortAscending)
        return;
    m_sortAscending = ascending;
    m_sortMenu->refresh();
    refresh();
}

void FirmwareLibraryWorkspace::toggleFilter(const LibraryFilter& filter)
{
    m_filter = LibraryPresentation::toggled(m_filter, filter);
    refresh();
}

QSet<QString> FirmwareLibraryWorkspace::unsignedFileNames() const
{
    QSet<QString> names;
    for (const UnsignedLocalFirmware& entry : m_inputs.model.unsignedLocalFirmware())
        names.insert(entry.fileName);
    return names;
}

// Counts the rows' current content against the whole library, so refresh() may call it only after
// setContent(); earlier it would give the previous number of shown files.
QString FirmwareLibraryWorkspace::countLabel() const
{
    return LibraryPresentation::countLabel(m_rows->content().shownCount(), m_inputs.model.downloadedFirmware().size());
}

QList<LocalFirmwareRecord> FirmwareLibraryWorkspace::filteredRecords() const
{
    return m_rows->content().shownRecords();
}

// Derives the list ordered by file name and the counts per family, and keeps them until the
// library changes. It is const and changes cached members, so families() can call it from const
// code.
void FirmwareLibraryWorkspace::followLibrary() const
{
    const QList<LocalFirmwareRecord>& library = m_inputs.model.downloadedFirmware();
    // Compares the buffer's address and length instead of the records, which is cheap. This holds
    // because m_libraryFrom shares the buffer: it cannot be freed and its address reused, and a
    // write through the model's list detaches to a new one. The flag forces the first run, as an
    // empty library would look the same as the empty initial list.
    if (m_followsLibrary && library.constData() == m_libraryFrom.constData() && library.size() == m_libraryFrom.size())
        return;
    m_libraryFrom = library;
    m_followsLibrary = true;
    m_libraryByFileName = fileNameOrderedLibraryRecords(library);
    m_familyCounts = libraryFamilyCounts(library);
}

QList<std::pair<QString, qsizetype>> FirmwareLibraryWorkspace::families() const
{
    followLibrary();
    return m_familyCounts;
}

// Chips are worth a row when they can narrow something down: there are updates, unsigned files, or
// at least two families. With one family and neither of the others, its chip would select the same
// files as "all".
bool FirmwareLibraryWorkspace::showsFilterRow() const
{
    return !m_inputs.model.firmwareUpdatesAvailable().isEmpty() || !m_inputs.model.unsignedLocalFirmware().isEmpty()
        || families().size() > 1;
}

// Rebuilds everything that depends on the model, the search, the filter, the sorting or the
// grouping. It starts from scratch each time and so may be called after any change, in any number.
void FirmwareLibraryWorkspace::refresh()
{
    const IPSWViewModel& model = m_inputs.model;
    LibraryContent content;
    content.unsignedFileNames = unsignedFileNames();
    QSet<QString> updatable;
    for (const FirmwareUpdateAvailability& entry : model.firmwareUpdatesAvailable()) {
        updatable.insert(entry.device.identifier);
        content.updates.insert(entry.device.identifier, {entry.localVersion, entry.latestVersion});
    }
    for (const IPSWDevice& device : model.devices())
        content.deviceNames.insert(device.identifier, device.name);
    // Has to run before m_libraryByFileName is read below, which would otherwise still belong to
    // the previous library.
    followLibrary();
    // The rows refer into the library's list (shared, not copied) through the indices of
    // the files that pass, in their order.
    content.records = m_libraryByFileName;
    // Filters first, then sorts what is left. The result is indices into m_libraryByFileName, so
    // content.records must be that very list: with records a, b, c and the indices 2, 0 the rows
    // show c, then a.
    content.shown =
        sortedFileNameOrderedLibraryIndices(m_libraryByFileName,
                                            filteredLibraryRecordIndices(m_libraryByFileName, m_appliedSearch, m_filter,
                                                                         updatable, content.unsignedFileNames),
                                            m_sortKey, m_sortAscending);
    // Read now, because content is moved into the model two statements below and must not be used
    // after that.
    const bool anyShown = content.shownCount() > 0;
    content.groupedByDevice = m_inputs.settings.libraryGrouping() == LibraryGrouping::byDevice;
    m_rows->setContent(std::move(content));

    m_watchOwned->setVisible(!model.downloadedFirmware().isEmpty());
    m_controls->setCountLabel(countLabel());
    m_controls->setBusy(model.isScanningLibrary(), L10n::tr(QStringLiteral("premium.library.scanning")));
    // Qt ignores unchecking the checked button of an exclusive group, so when changing from flat
    // to device the first call does nothing and the second one switches both. In the other
    // direction the first call does the work.
    m_flatButton->setChecked(!m_rows->content().groupedByDevice);
    m_deviceButton->setChecked(m_rows->content().groupedByDevice);
    refreshChips();

    m_banner->setVisible(!model.firmwareUpdatesAvailable().isEmpty() && !model.isUpdateBannerDismissed());
    m_bannerMessage->setText(L10n::trPlural(QStringLiteral("updates.banner.message"),
                                            qint64(model.firmwareUpdatesAvailable().size()),
                                            qint64(model.firmwareUpdatesAvailable().size())));

    // The first match wins. Files that pass are shown even during a scan; without any, a running
    // scan comes before denied access, and that before "no results". A search of blanks alone does
    // not count as a search, so with no filter set it ends at the empty state.
    QWidget* state = m_empty;
    if (anyShown)
        state = m_view;
    else if (model.isScanningLibrary())
        state = m_scanning;
    else if (model.libraryAccessDenied())
        state = m_noAccess;
    else if (!m_appliedSearch.trimmed().isEmpty() || m_filter.kind() != LibraryFilter::Kind::all)
        state = m_noResults;
    m_states->setCurrentWidget(state);
}

// Works out the wanted chips first and then makes the row match them. The widgets are made again
// only if the list of filters differs; otherwise titles, counts, selection and tint are updated in
// place, so chips keep their focus when just a number changes.
void FirmwareLibraryWorkspace::refreshChips()
{
    const QColor tint = ThemePalette::accentRGB(m_inputs.settings.selectedTheme()).toColor();
    struct ChipState
    {
        QString title;
        std::optional<SymbolName> symbol;
        std::optional<int> count;
        LibraryFilter filter;
    };
    QList<ChipState> wanted;
    wanted.append({L10n::tr(QStringLiteral("filter.all")), "square.grid.2x2"_sym, std::nullopt, LibraryFilter::all()});
    for (const auto& [name, count] : families())
        wanted.append({name, LibraryPresentation::familySymbol(name), int(count), LibraryFilter::family(name)});
    const qsizetype updatable = m_inputs.model.firmwareUpdatesAvailable().size();
    const qsizetype unsignedCount = m_inputs.model.unsignedLocalFirmware().size();
    if (updatable > 0) {
        wanted.append({L10n::tr(QStringLiteral("library.filter.updatable")), "arrow.triangle.2.circlepath"_sym,
                       int(updatable), LibraryFilter::updatable()});
    }
    if (unsignedCount > 0) {
        wanted.append({L10n::tr(QStringLiteral("library.filter.unsigned")), "clock.badge.xmark"_sym, int(unsignedCount),
                       LibraryFilter::unsignedFirmware()});
    }
    m_filterRow->setVisible(showsFilterRow());

    QList<LibraryFilter> filters;
    for (const ChipState& chip : wanted)
        filters.append(chip.filter);
    // Compares filters alone, without counts. A family going from 3 to 4 files leaves the chips
    // standing, and the loop at the end sets the new number.
    if (filters != m_chipFilters) {
        // The chip set changed (a family came or went): make the row's chips again.
        qDeleteAll(m_chips);
        m_chips.clear();
        qDeleteAll(m_dividers);
        m_dividers.clear();
        for (const ChipState& chip : wanted) {
            // Puts one divider ahead of the status chips: before "updatable" if it exists,
            // otherwise before "unsigned". With 2 updates and 3 unsigned files it stands before
            // the first of the two; with 0 and 3, before "unsigned".
            if (chip.filter.kind() == LibraryFilter::Kind::updatable
                || (chip.filter.kind() == LibraryFilter::Kind::unsignedFirmware && updatable == 0)) {
                auto* divider = new QFrame;
                divider->setFrameShape(QFrame::VLine);
                divider->setFixedHeight(22);
                m_filterRow->addChip(divider);
                m_dividers.append(divider);
            }
            auto* made = new BrowserFilterChip(chip.title, chip.symbol, chip.count, false, tint);
            made->setFocusPolicy(Qt::StrongFocus);
            // A copy of its own for the handler, since chip refers into a local list that is gone
            // by the time of the click.
            const LibraryFilter filter = chip.filter;
            connect(made, &QAbstractButton::clicked, this, [this, filter] {
                // "All" is set outright and not toggled, so clicking it again leaves it chosen.
                if (filter.kind() == LibraryFilter::Kind::all) {
                    m_filter = LibraryFilter::all();
                    refresh();
                } else {
                    toggleFilter(filter);
                }
            });
            m_filterRow->addChip(made);
            m_chips.append(made);
        }
        m_chipFilters = filters;
    }
    // Chip and wanted entry share an index: m_chips was filled in the order of wanted, and was
    // made again above if that order or its length had changed.
    for (qsizetype index = 0; index < wanted.size(); ++index) {
        const ChipState& chip = wanted.at(index);
        m_chips.at(index)->setState(chip.title, chip.symbol, chip.count, m_filter == chip.filter, tint);
    }
}

// Passes density, delete mode and presentation from the settings to the view and its delegate. The
// rows stay as they are; the final update() repaints the viewport, because the delegate is not a
// widget that repaints itself.
void FirmwareLibraryWorkspace::refreshPresentation()
{
    const InterfaceDensity density = m_inputs.settings.interfaceDensity();
    LibraryDelegate* delegate = m_view->libraryDelegate();
    delegate->setRowPadding(LibraryPresentation::rowPadding(density));
    const DeleteMode mode = m_inputs.settings.deleteMode();
    delegate->setDeleteAction(LibraryPresentation::deleteLabel(mode), LibraryPresentation::deleteSymbol(mode));
    m_view->setGridMinimumWidth(LibraryPresentation::gridMinimumWidth(density));
    m_view->setPresentation(m_inputs.settings.libraryPresentation());
    m_presentation->setPresentation(m_inputs.settings.libraryPresentation());
    m_view->viewport()->update();
}

// Colours the delegate and the chips from the selected theme. refreshChips() reads the theme
// itself, so the chips also have the right tint when refresh() calls it.
void FirmwareLibraryWorkspace::applyTint()
{
    const QColor tint = ThemePalette::accentRGB(m_inputs.settings.selectedTheme()).toColor();
    m_view->libraryDelegate()->setTint(tint);
    refreshChips();
    m_view->viewport()->update();
}

QAbstractButton* FirmwareLibraryWorkspace::groupingButton(bool byDevice) const
{
    return byDevice ? m_deviceButton : m_flatButton;
}

// --- Actions -------------------------------------------------------------------------------------

void FirmwareLibraryWorkspace::watchOwnedDevices()
{
    QSet<QString> watched = m_inputs.settings.watchedDeviceIdentifiers();
    for (const LocalFirmwareRecord& record : m_inputs.model.downloadedFirmware()) {
        if (record.deviceIdentifier)
            watched.insert(*record.deviceIdentifier);
    }
    if (watched != m_inputs.settings.watchedDeviceIdentifiers())
        m_inputs.settings.setWatchedDeviceIdentifiers(watched);
}

void FirmwareLibraryWorkspace::reveal(const LocalFirmwareRecord& record)
{
    m_inputs.operations.revealFile(record.location);
}

void FirmwareLibraryWorkspace::copyPath(const LocalFirmwareRecord& record)
{
    m_inputs.operations.copyText(record.location.toLocalFile());
}

// Does nothing without a companion; if the app reports that it could not open the file, a beep
// tells the user.
void FirmwareLibraryWorkspace::openInCompanion(const LocalFirmwareRecord& record)
{
    if (!m_inputs.companion)
        return;
    if (!m_inputs.companion->app.open(record.location))
        m_inputs.companion->alert.beep();
}

// Looks the update up at the moment of the click, as the list may have changed since the row or
// menu was made. The first entry for the file's device is queued; a file without a device, or one
// whose update is gone, queues nothing.
void FirmwareLibraryWorkspace::downloadUpdate(const LocalFirmwareRecord& record)
{
    if (!record.deviceIdentifier)
        return;
    for (const FirmwareUpdateAvailability& entry : m_inputs.model.firmwareUpdatesAvailable()) {
        if (entry.device.identifier == *record.deviceIdentifier) {
            m_inputs.operations.enqueueDownload(entry.device);
            return;
        }
    }
}

// Builds the menu without showing it; the caller shows it and sees to its deletion. Each action
// holds its own copy of the record, because popup() returns at once and the reference passed in
// may be gone when an entry is chosen.
QMenu* FirmwareLibraryWorkspace::makeContextMenu(const LocalFirmwareRecord& record, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("library-file-menu"));
    const QColor ink = KitStyle::primaryLabel(false);
    // Uses the file's row if it has one. A file without a row gets a bare item that points at the
    // argument, which is good enough as the item is not used beyond this function.
    const LibraryItem item = [&] {
        const int row = m_rows->rowOfFile(record.id);
        if (row >= 0)
            return m_rows->item(row);
        LibraryItem made;
        made.record = &record;
        return made;
    }();
    if (item.hasUpdateAction) {
        menu->addAction(SymbolCatalog::icon("arrow.down.circle"_sym, ink),
                        L10n::tr(QStringLiteral("premium.library.update")), this,
                        [this, record] { downloadUpdate(record); });
        menu->addSeparator();
    }
    if (LibraryCellLayout::isMacFirmware(record)) {
        menu->addAction(SymbolCatalog::icon("macbook.and.iphone"_sym, ink),
                        L10n::tr(QStringLiteral("companion.open_with_firmware")), this,
                        [this, record] { openInCompanion(record); });
    }
    menu->addAction(SymbolCatalog::icon("folder"_sym, ink), L10n::tr(QStringLiteral("download.show_in_finder")), this,
                    [this, record] { reveal(record); });
    menu->addAction(SymbolCatalog::icon("doc.on.doc"_sym, ink), L10n::tr(QStringLiteral("context.copy_path")), this,
                    [this, record] { copyPath(record); });
    menu->addSeparator();
    const DeleteMode mode = m_inputs.settings.deleteMode();
    menu->addAction(SymbolCatalog::icon(LibraryPresentation::deleteSymbol(mode), KitStyle::red()),
                    LibraryPresentation::deleteLabel(mode), this, [this, record] { requestTrash(record); });
    return menu;
}

// Skips the question only if confirmations are off and the mode is trash. With confirmations off
// and another delete mode the dialog still appears, so a deletion that bypasses the trash is
// always asked about.
void FirmwareLibraryWorkspace::requestTrash(const LocalFirmwareRecord& record)
{
    if (!m_inputs.settings.confirmDestructiveActions() && m_inputs.settings.deleteMode() == DeleteMode::trash) {
        m_inputs.deleteRecord(record);
        return;
    }
    m_pendingTrash = record;
    if (m_confirmation)
        m_confirmation->close();
    auto* dialog = new QMessageBox(window());
    dialog->setObjectName(QStringLiteral("library-trash-confirmation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setIcon(QMessageBox::Warning);
    // Created without a title, which refreshTrashTexts() fills in according to the delete mode.
    // Cancel is both the default and the escape button, so neither Return nor Escape deletes by
    // accident.
    m_confirmButton = dialog->addButton(QString(), QMessageBox::DestructiveRole);
    QPushButton* cancel = dialog->addButton(L10n::tr(QStringLiteral("download.cancel")), QMessageBox::RejectRole);
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    // However it closes, nothing is pending any more; only the destructive button deletes.
    connect(dialog, &QMessageBox::finished, this, [this, dialog] {
        if (m_confirmation != dialog)
            return;
        if (m_confirmButton && dialog->clickedButton() == m_confirmButton)
            confirmTrash();
        m_pendingTrash.reset();
    });
    // Has to be set before refreshTrashTexts(), which returns at once when there is no
    // confirmation. open() does not block, so the answer arrives later in the finished handler
    // above.
    m_confirmation = dialog;
    refreshTrashTexts();
    dialog->open();
}

// Words the dialog for the current delete mode, both when it is created and when the mode changes
// while it is open. Without a pending record it falls back to a message that names no file.
void FirmwareLibraryWorkspace::refreshTrashTexts()
{
    if (!m_confirmation)
        return;
    const DeleteMode mode = m_inputs.settings.deleteMode();
    m_confirmation->setText(L10n::tr(mode == DeleteMode::trash ? QStringLiteral("premium.library.trash.title")
                                                               : QStringLiteral("premium.library.delete.title")));
    if (m_confirmButton)
        m_confirmButton->setText(LibraryPresentation::deleteLabel(mode));
    if (!m_pendingTrash)
        m_confirmation->setInformativeText(L10n::tr(QStringLiteral("premium.library.trash.message")));
    else if (mode == DeleteMode::trash)
        m_confirmation->setInformativeText(
            L10n::tr(QStringLiteral("premium.library.trash.message.named %@"), m_pendingTrash->fileName));
    else
        m_confirmation->setInformativeText(
            L10n::tr(QStringLiteral("premium.library.delete.message %@"), m_pendingTrash->fileName));
}

// Takes the record out before deleting, so a second call finds nothing pending, even one made
// while deleteRecord is still running. With nothing pending it does nothing.
void FirmwareLibraryWorkspace::confirmTrash()
{
    if (const std::optional<LocalFirmwareRecord> record = std::exchange(m_pendingTrash, std::nullopt))
        m_inputs.deleteRecord(*record);
}

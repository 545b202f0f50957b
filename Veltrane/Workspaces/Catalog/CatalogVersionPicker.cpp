/*
 * Builds the popup's widgets once and from then on changes just the rows, their visibility and
 * their enabled state. Data flows from the model into rebuildRows, which makes one row per build,
 * then through applySearch, which hides the rows the search rejects, and refreshState, which sets
 * notices and enabled flags. New rows start enabled, so a rebuild has to be followed by
 * refreshState. A click goes through choose to the download queue and then to close. Hiding and
 * destruction both end in finish, where a flag keeps the dismissed callback to a single call.
 */
#include "Workspaces/Catalog/CatalogVersionPicker.h"

#include "CatalogLoading/CatalogLoader.h"
#include "Model/LockedByteCountFormatter.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SearchField.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Support/L10n/L10n.h"
#include "Transfers/DownloadFamilyOperations.h"
#include "ViewModel/CatalogPresenter.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Catalog/CatalogDeviceModel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

namespace {

// Shared by the laid-out header and notices and by the hand-painted rows, so their text starts on
// the same left edge.
constexpr int pickerPadding = 18;

// Used for both measuring and painting. sizeHint and paintEvent must take the same fonts, or the
// text would no longer fit the height the row asked for.
QFont versionFont()
{
    return KitText::font(12, QFont::Medium);
}

QFont suffixFont()
{
    return KitText::font(9);
}

QFont detailFont()
{
    return KitText::font(10);
}

// The colour comes from a palette role rather than a fixed value, so these labels follow the
// palette that is set on the picker.
QLabel* secondaryLabel(const QString& text, double pointSize, QWidget* parent, QFont::Weight weight = QFont::Normal)
{
    QLabel* label = KitText::label(text, KitText::font(pointSize, weight), parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* pickerDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

// --- A build row ------------------------------------------------------------------------------

CatalogBuildRow::CatalogBuildRow(const IPSWFirmware& firmware, QWidget* parent)
    : QAbstractButton(parent), m_firmware(firmware), m_detail(detailText(firmware))
{
    setFocusPolicy(Qt::StrongFocus);
    // The row paints its text itself, so this name is what a screen reader has to go by.
    setAccessibleName(L10n::tr(QStringLiteral("%@, %@, %@"), firmware.version, firmware.buildid,
                               L10n::tr(QStringLiteral("download.action.download"))));
    // The row stretches to the list's width but keeps the height of sizeHint, so a short list does
    // not pull its rows apart.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The parts are collected first and joined afterwards, so a missing one leaves no stray separator.
// Without a size the result is just "21F79", and with neither part it is empty. The size is tested
// for presence, not for its value.
QString CatalogBuildRow::detailText(const IPSWFirmware& firmware)
{
    QStringList parts;
    if (!firmware.buildid.isEmpty())
        parts.append(firmware.buildid);
    if (firmware.filesize)
        parts.append(FirmwareStorage::byteCountFormatter().string(*firmware.filesize));
    return parts.join(QStringLiteral(" \u00b7 "));
}

QSize CatalogBuildRow::sizeHint() const
{
    // Twelve pixels above and below the taller of the two text lines and a 22 pixel minimum. Lines
    // of 15 and 13 pixels give 15 + 4 + 13 = 32, so the row is 56 high.
    const int text = QFontMetrics(versionFont()).height() + 4 + QFontMetrics(detailFont()).height();
    return {CatalogVersionPicker::pickerWidth, 2 * 12 + std::max(text, 22)};
}

void CatalogBuildRow::paintEvent(QPaintEvent*)
{
    // Read at each paint instead of being kept, so a repaint is enough to pick up changed colours.
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the first drawing call, so the highlight, the texts and the symbol are dimmed
    // alike.
    if (!isEnabled())
        painter.setOpacity(0.45);
    // Keyboard focus gets the same tint as the mouse, which is how a user moving with Tab sees the
    // current row. Pressing deepens it from 0.045 to 0.08.
    if (underMouse() || hasFocus() || isDown())
        painter.fillRect(rect(), withOpacity(environment.primary(), isDown() ? 0.08 : 0.045));
    const int left = pickerPadding;
    const int versionHeight = QFontMetrics(versionFont()).height();
    const int detailHeight = QFontMetrics(detailFont()).height();
    // Centres the two lines as one block. In a 56 pixel row with lines of 15 and 13 this gives (56
    // - 15 - 4 - 13) / 2 = 12, the margin that sizeHint allowed for.
    int y = (height() - versionHeight - 4 - detailHeight) / 2;
    painter.setFont(versionFont());
    painter.setPen(environment.primary());
    // The measured width is also what places the unsigned suffix, 7 pixels after the version's
    // end.
    const int versionWidth = KitText::neededWidth(m_firmware.version, versionFont());
    painter.drawText(QRect(left, y, versionWidth, versionHeight), Qt::AlignLeft | Qt::AlignVCenter, m_firmware.version);
    if (!m_firmware.isSigned) {
        const QString suffix = L10n::tr(QStringLiteral("catalog.download.unsigned_suffix"));
        painter.setFont(suffixFont());
        painter.setPen(KitStyle::orange());
        painter.drawText(QRect(left + versionWidth + 7, y, KitText::neededWidth(suffix, suffixFont()), versionHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, suffix);
    }
    y += versionHeight + 4;
    painter.setFont(detailFont());
    painter.setPen(environment.secondary());
    // The 30 pixels keep the text off the symbol. At a width of 420 the text may run from 18 to
    // 372, and the symbol starts at 420 - 18 - 18 = 384.
    painter.drawText(QRect(left, y, width() - 2 * left - 30, detailHeight), Qt::AlignLeft | Qt::AlignVCenter, m_detail);
    const int side = 18;
    painter.drawPixmap(
        QRect(width() - pickerPadding - side, (height() - side) / 2, side, side),
        SymbolCatalog::pixmap(QStringLiteral("arrow.down.circle"), environment.secondary(), side, devicePixelRatioF()));
}

// --- The picker -----------------------------------------------------------------------------------

CatalogVersionPicker::CatalogVersionPicker(IPSWDevice device, IPSWViewModel& model, AppSettings& settings,
                                           std::function<void()> dismissed, QWidget* parent)
    : QFrame(parent, Qt::Popup),
      m_device(std::move(device)),
      m_model(model),
      m_settings(settings),
      m_dismissed(std::move(dismissed))
{
    setObjectName(QStringLiteral("version-picker"));
    // close() schedules the deletion, so whoever keeps a pointer to an open picker needs one that
    // clears itself.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    // With the width fixed, adjustSize in popUp has just the height to work out.
    setFixedWidth(pickerWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Header: title, device name, close button and the search field.
    auto* header = new QWidget(this);
    auto* headerStack = new QVBoxLayout(header);
    headerStack->setContentsMargins(pickerPadding, pickerPadding, pickerPadding, pickerPadding);
    headerStack->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(KitText::label(L10n::tr(QStringLiteral("catalog.download.choose")),
                                     KitText::font(13, QFont::DemiBold), header));
    QLabel* name = secondaryLabel(m_device.name, 12, header);
    name->setWordWrap(true);
    titles->addWidget(name);
    titleRow->addLayout(titles, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("picker-close"));
    close->setAutoRaise(true);
    close->setIcon(SymbolCatalog::icon("xmark"_sym, QColor(128, 128, 128)));
    close->setAccessibleName(L10n::tr(QStringLiteral("redesign.catalog.close")));
    close->setToolTip(close->accessibleName());
    // This takes the same way out as a chosen build: close() hides the popup, and hideEvent
    // reports the dismissal.
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    titleRow->addWidget(close, 0, Qt::AlignTop);
    headerStack->addLayout(titleRow);
    m_search = new SearchField(header);
    m_search->setObjectName(QStringLiteral("picker-search"));
    m_search->setPlaceholderText(L10n::tr(QStringLiteral("redesign.catalog.version_search")));
    headerStack->addWidget(m_search);
    stack->addWidget(header);
    stack->addWidget(pickerDivider(this));

    // The list.
    m_scroll = new QScrollArea(this);
    // The list follows the viewport's width, which lets its labels wrap and makes the switched-off
    // horizontal scroll bar unnecessary.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A fixed height keeps the popup from shrinking and moving away from its anchor as the search
    // removes rows.
    m_scroll->setFixedHeight(listHeight);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(m_scroll);
    auto* listStack = new QVBoxLayout(m_list);
    listStack->setContentsMargins(0, 0, 0, 0);
    listStack->setSpacing(0);

    // Created without text; applySearch chooses the wording and decides whether it shows.
    m_empty = secondaryLabel(QString(), 12, m_list);
    m_empty->setContentsMargins(pickerPadding, pickerPadding, pickerPadding, pickerPadding);
    m_empty->setWordWrap(true);
    listStack->addWidget(m_empty);

    // Builds get a box of their own, so rebuildRows can append to its layout while the notice and
    // the beta section stay below.
    m_buildBox = new QWidget(m_list);
    m_buildStack = new QVBoxLayout(m_buildBox);
    m_buildStack->setContentsMargins(0, 0, 0, 0);
    m_buildStack->setSpacing(0);
    listStack->addWidget(m_buildBox);

    m_partial = new QWidget(m_list);
    auto* partialRow = new QHBoxLayout(m_partial);
    partialRow->setContentsMargins(pickerPadding, pickerPadding, pickerPadding, pickerPadding);
    QLabel* partialText = secondaryLabel(L10n::tr(QStringLiteral("catalog.download.partial_builds")), 10, m_partial);
    partialText->setWordWrap(true);
    partialRow->addWidget(partialText, 1);
    m_partialBusy = new QProgressBar(m_partial);
    // An empty range turns the bar into a busy indicator, as the fetch has no known length here.
    m_partialBusy->setRange(0, 0);
    m_partialBusy->setFixedSize(60, 8);
    m_partialBusy->setTextVisible(false);
    partialRow->addWidget(m_partialBusy);
    m_partialRetry = new ThemedLinkButton(L10n::tr(QStringLiteral("sidebar.retry")), m_partial);
    // State is refreshed right after the request, so a fetch that is already listed as in flight
    // swaps the link for the busy bar without waiting for the model to publish something.
    connect(m_partialRetry, &QAbstractButton::clicked, this, [this] {
        m_model.catalogLoader().details().requestFirmwareHistory(m_device.identifier, true);
        refreshState();
    });
    partialRow->addWidget(m_partialRetry);
    listStack->addWidget(m_partial);

    m_betas = new QWidget(m_list);
    auto* betaStack = new QVBoxLayout(m_betas);
    betaStack->setContentsMargins(0, 0, 0, 0);
    betaStack->setSpacing(0);
    betaStack->addWidget(pickerDivider(m_betas));
    QLabel* heading = secondaryLabel(L10n::tr(QStringLiteral("catalog.download.betas")), 10, m_betas, QFont::DemiBold);
    heading->setContentsMargins(pickerPadding, 14, pickerPadding, 5);
    betaStack->addWidget(heading);
    m_noBetasRow = new QWidget(m_betas);
    auto* noBetasRow = new QHBoxLayout(m_noBetasRow);
    noBetasRow->setContentsMargins(pickerPadding, pickerPadding, pickerPadding, pickerPadding);
    m_noBetas = secondaryLabel(L10n::tr(QStringLiteral("catalog.download.no_betas")), 10, m_noBetasRow);
    m_noBetas->setWordWrap(true);
    noBetasRow->addWidget(m_noBetas, 1);
    m_betaRetry = new ThemedLinkButton(L10n::tr(QStringLiteral("sidebar.retry")), m_noBetasRow);
    // As with the history link, but here the link stays in place and is disabled while the beta
    // fetch is in flight.
    connect(m_betaRetry, &QAbstractButton::clicked, this, [this] {
        m_model.catalogLoader().details().requestBetaFirmware(m_device.identifier, true);
        refreshState();
    });
    noBetasRow->addWidget(m_betaRetry);
    betaStack->addWidget(m_noBetasRow);
    m_betaBox = new QWidget(m_betas);
    m_betaStack = new QVBoxLayout(m_betaBox);
    m_betaStack->setContentsMargins(0, 0, 0, 0);
    m_betaStack->setSpacing(0);
    betaStack->addWidget(m_betaBox);
    listStack->addWidget(m_betas);
    // Takes up the spare height, so a few rows stay at the top of the fixed-height list.
    listStack->addStretch(1);
    m_scroll->setWidget(m_list);
    stack->addWidget(m_scroll);

    connect(m_search, &QLineEdit::textChanged, this, &CatalogVersionPicker::applySearch);
    // Rows are recreated just for the two properties that supply them. Other changes touch flags
    // alone, which spares the row widgets. The rebuild comes first because refreshState has to
    // disable the new rows when a download is active.
    connect(&m_model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
        if (property == PublishedProperty::firmwareCatalog || property == PublishedProperty::betaFirmwares)
            rebuildRows();
        refreshState();
    });
    connect(&m_settings, &AppSettings::showBetaFirmwareChanged, this, [this] {
        rebuildRows();
        refreshState();
    });
    // Must be set before the first refreshState. Otherwise a picker opened during a running load
    // would take that load for a new one and close itself inside its constructor.
    m_wasLoading = m_model.catalogLoadProgress().has_value();
    rebuildRows();
    refreshState();
    // Opening starts no fetch; the search field takes the keyboard.
    setFocusProxy(m_search);
}

// Covers a picker that is destroyed without a hide event having reached this class. After a normal
// close, finish returns at once.
CatalogVersionPicker::~CatalogVersionPicker()
{
    finish();
}

// A search of blanks counts as no search. " f7 " is trimmed to "f7" and keeps build 21F79 through
// its identifier, whatever its version is.
QList<IPSWFirmware> CatalogVersionPicker::filtered(const QList<IPSWFirmware>& builds, const QString& search)
{
    const QString needle = search.trimmed();
    if (needle.isEmpty())
        return builds;
    QList<IPSWFirmware> kept;
    for (const IPSWFirmware& build : builds) {
        if (build.version.contains(needle, Qt::CaseInsensitive) || build.buildid.contains(needle, Qt::CaseInsensitive))
            kept.append(build);
    }
    return kept;
}

void CatalogVersionPicker::popUp(const QRect& anchor)
{
    // Has to come first, as the placement below reads width() and height().
    adjustSize();
    // Centred under the anchor with a gap of 4. An anchor centred at x 500 puts the 420 wide
    // picker at 500 - 210 = 290.
    QPoint at(anchor.center().x() - width() / 2, anchor.bottom() + 4);
    // An anchor whose centre lies on no screen gives null, and the position is then used without
    // correction.
    if (const QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect room = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one on a screen
        // narrower than the picker; std::clamp requires that order. Such a picker starts at the
        // left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
        // Too little room below flips the picker above the anchor. With the anchor's top at 700
        // and a height of 450 it goes to 700 - 4 - 450 = 246, but no higher than the top of the
        // available area.
        if (at.y() + height() > room.bottom())
            at.setY(std::max(room.top(), anchor.top() - 4 - height()));
    }
    move(at);
    show();
    m_search->setFocus();
}

// isHidden reads the row's own flag, as set by applySearch, so the answer is right before the
// popup is shown too.
QList<CatalogBuildRow*> CatalogVersionPicker::shownBuildRows() const
{
    QList<CatalogBuildRow*> shown;
    for (CatalogBuildRow* row : m_buildRows) {
        if (!row->isHidden())
            shown.append(row);
    }
    return shown;
}

// Rows count by their own flag here as well, so they are still returned while the beta section
// around them is hidden.
QList<CatalogBuildRow*> CatalogVersionPicker::shownBetaRows() const
{
    QList<CatalogBuildRow*> shown;
    for (CatalogBuildRow* row : m_betaRows) {
        if (!row->isHidden())
            shown.append(row);
    }
    return shown;
}

void CatalogVersionPicker::rebuildRows()
{
    // Deleting a row widget also removes it from its layout. The lists are cleared straight after,
    // so they hold no dangling pointers.
    qDeleteAll(m_buildRows);
    qDeleteAll(m_betaRows);
    m_buildRows.clear();
    m_betaRows.clear();
    const auto entry = m_model.firmwareCatalog().entries().constFind(m_device.identifier);
    // A device without a catalogue entry simply gets no build rows, and applySearch then shows the
    // empty label.
    if (entry != m_model.firmwareCatalog().entries().cend()) {
        for (const IPSWFirmware& firmware : entry->firmwares) {
            auto* row = new CatalogBuildRow(firmware, m_buildBox);
            // The build is captured by value because the loop variable refers into the model's
            // catalogue, which can be replaced while the row lives.
            connect(row, &QAbstractButton::clicked, this, [this, firmware] { choose(firmware); });
            m_buildStack->addWidget(row);
            m_buildRows.append(row);
        }
    }
    for (const IPSWFirmware& firmware : m_model.betaFirmwares(m_device.identifier)) {
        auto* row = new CatalogBuildRow(firmware, m_betaBox);
        connect(row, &QAbstractButton::clicked, this, [this, firmware] { choose(firmware); });
        m_betaStack->addWidget(row);
        m_betaRows.append(row);
    }
    // Applies the text already typed to the new rows, so a rebuild does not bring back builds the
    // user had filtered out.
    applySearch();
}

void CatalogVersionPicker::applySearch()
{
    const QString search = m_search->text();
    const auto show = [&](const QList<CatalogBuildRow*>& rows) {
        int shown = 0;
        for (CatalogBuildRow* row : rows) {
            // Passes the row through filtered() as a list of one, which keeps a single matching
            // rule for rows and lists.
            const bool kept = !filtered({row->firmware()}, search).isEmpty();
            row->setHidden(!kept);
            shown += kept ? 1 : 0;
        }
        return shown;
    };
    const int builds = show(m_buildRows);
    const int betas = show(m_betaRows);
    // Decided by the catalogue builds alone; beta rows are counted separately for the notice
    // below.
    m_empty->setHidden(builds > 0);
    // A blank search means the list itself is empty, so the text says there are no builds. With a
    // search typed it says nothing matched.
    m_empty->setText(L10n::tr(search.trimmed().isEmpty() ? QStringLiteral("catalog.download.no_builds")
                                                         : QStringLiteral("search.no_results")));
    m_noBetasRow->setHidden(betas > 0);
}

void CatalogVersionPicker::refreshState()
{
    const bool loading = m_model.catalogLoadProgress().has_value();
    // Reacts to the change from idle to loading. The flag is stored before close(), so a further
    // refresh during the same load does not close the picker again.
    if (loading && !m_wasLoading) {
        m_wasLoading = true;
        close();
        return;
    }
    m_wasLoading = loading;
    // Reached with a load running when the picker was opened during that load. It stays up,
    // disabled, until the load ends.
    setEnabled(!loading);
    const FirmwareDetailRequests& details = m_model.catalogLoader().details();
    m_partial->setHidden(m_model.firmwareCatalog().hasDeviceHistory(m_device.identifier));
    // The busy bar and the retry link take turns in the same row, driven by this one value.
    const bool fetchingHistory = details.historyFetchesInFlight().contains(m_device.identifier);
    m_partialBusy->setVisible(fetchingHistory);
    m_partialRetry->setVisible(!fetchingHistory);
    m_betas->setHidden(!m_settings.showBetaFirmware());
    m_betaRetry->setEnabled(!details.betaFetchesInFlight().contains(m_device.identifier));
    // A throwaway item is built just to ask hasActiveDownload, so the picker judges an active
    // download by the same rule as the catalogue's own items.
    const CatalogDeviceItem item{m_device, m_model.catalog().rowState(m_device), false};
    const bool active = item.hasActiveDownload();
    // A device with an active download has its rows disabled, and the next refresh after it ends
    // enables them again. as_const stops the loop from detaching the list.
    for (CatalogBuildRow* row : std::as_const(m_buildRows))
        row->setEnabled(!active);
    for (CatalogBuildRow* row : std::as_const(m_betaRows))
        row->setEnabled(!active);
}

// Runs inside the clicked row's signal. That is sound because close() defers the deletion, so the
// row and the build captured in its handler outlive this call. Without a download service nothing
// is queued, but the picker still closes.
void CatalogVersionPicker::choose(const IPSWFirmware& firmware)
{
    // Queued before the picker closes, so the download exists when it is gone.
    if (const auto& downloads = m_model.dependencies().downloads)
        downloads->enqueueDownload(m_device, firmware);
    close();
}

// A popup can be dismissed by a click outside, by Escape or by close(), and these meet here.
// Reporting at this point tells the owner at once instead of at the deferred deletion.
void CatalogVersionPicker::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    finish();
}

void CatalogVersionPicker::finish()
{
    if (m_finished)
        return;
    // Set before the callback, so a callback that leads back here does not run a second time.
    m_finished = true;
    if (m_dismissed)
        m_dismissed();
}

/*
 * Builds the overview page once as a column of blocks, then keeps it current by rewriting the
 * widgets in place. The constructor has to make the blocks before it calls refresh() and
 * refreshPlans(), because both write through the pointers set by the build methods without testing
 * them. refresh() reads the model again and fills the error, hero, tiles, banner, active cards and
 * recent entries; refreshPlans() makes the plan rows anew from the settings and the model. Clicks
 * travel the other way, to the model or to m_navigate, and changes in the model come back through
 * publishedValueChanged.
 */
#include "Workspaces/OverviewWorkspace.h"

#include "Model/LockedByteCountFormatter.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/FittedText.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/PremiumMetricTile.h"
#include "Shell/Kit/PremiumStatusBadge.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Support/Async/Spawn.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "Transfers/TransferSummary.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/DownloadCardController.h"
#include "Workspaces/DownloadCardListModel.h"
#include "Workspaces/DownloadTaskCardDelegate.h"
#include "Workspaces/PlanReleaseLabel.h"
#include "Workspaces/PlanStateBadge.h"
#include "Workspaces/PlanSymbolTile.h"
#include "Workspaces/RecentActivityCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace OverviewPresentation;

namespace {

// A section's title with an optional subtitle and its "view all" link.
QWidget* overviewSectionHeader(const QString& titleKey, QLabel** subtitle, std::function<void()> viewAll,
                               QWidget* parent)
{
    // The header belongs to the parent, and the labels and the link belong to the header, so the
    // caller has nothing to delete.
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(KitStyle::headerSpacing);
    auto* column = new QVBoxLayout;
    column->setSpacing(KitStyle::headerLineSpacing);
    column->addWidget(
        KitText::label(L10n::tr(titleKey), KitText::font(KitStyle::title3PointSize, QFont::DemiBold), header));
    // A null subtitle means no second line at all. Otherwise the caller's pointer receives an
    // empty label, which the caller fills later; here that is m_activeSubtitle, set in refresh().
    if (subtitle) {
        *subtitle = KitText::label(QString(), KitText::font(KitStyle::calloutPointSize), header);
        column->addWidget(*subtitle);
    }
    row->addLayout(column, 1);
    auto* link = new ThemedLinkButton(L10n::tr(QStringLiteral("premium.action.view_all")), header);
    // The header is the connection's context, so the callback is dropped together with the header.
    // Whatever the callback captures must live at least that long.
    QObject::connect(link, &ThemedLinkButton::clicked, header, std::move(viewAll));
    row->addWidget(link, 0, Qt::AlignBottom);
    return header;
}

// The update banner's faint orange fill over the card surface.
class OverviewBannerSurface : public PremiumSurface
{
public:
    explicit OverviewBannerSurface(QWidget* parent) : PremiumSurface(14, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The base class paints the card first. The tint has to come after it, or the card would
        // cover the tint.
        PremiumSurface::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The 14 repeats the number given to PremiumSurface in the constructor; change the two
        // together so that the tint keeps to the card's shape.
        shape.addRoundedRect(shapeRect(), 14, 14);
        painter.fillPath(shape, withOpacity(KitStyle::orange(), 0.08));
    }
};

// A hairline in a faint tint of the text colour, from `inset` to the right edge.
class OverviewDivider : public QWidget
{
public:
    OverviewDivider(int inset, QWidget* parent) : QWidget(parent), m_inset(inset) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitEnvironment environment = KitEnvironment::of(this);
        QPainter painter(this);
        // With an inset of 64 in a widget 300 wide, the line starts at 64 and is 236 long. The
        // opacity is higher in the dark appearance.
        painter.fillRect(QRect(m_inset, 0, width() - m_inset, 1),
                         withOpacity(environment.primary(), environment.isDark() ? 0.12 : 0.09));
    }

private:
    int m_inset;
};

} // namespace

// The model, settings and operations are held by reference and must outlive the page. The
// navigation callback and the clock are moved into members, and m_now has to be set before
// buildRecent() passes it on.
OverviewWorkspace::OverviewWorkspace(IPSWViewModel& model, AppSettings& settings, TransferOperations& operations,
                                     Navigate navigate, std::function<Date()> now, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_settings(settings),
      m_operations(operations),
      m_navigate(std::move(navigate)),
      m_now(std::move(now))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new WorkspacePage(L10n::tr(QStringLiteral("workspace.overview")),
                               L10n::tr(QStringLiteral("premium.overview.subtitle")), settings, this);
    outer->addWidget(m_page);
    // The blocks are added in reading order from top to bottom. The error, banner, plans and
    // active blocks are hidden by the refresh methods when they have nothing to show.
    m_page->addBlock(buildError());
    m_page->addBlock(buildHero());
    m_page->addBlock(buildTiles());
    m_page->addBlock(buildBanner());
    m_page->addBlock(buildPlans());
    m_page->addBlock(buildActive());
    m_page->addBlock(buildRecent());
    m_page->addBlock(buildFooter());

    // Plan statuses and resolutions touch only the plan rows, so they skip the full refresh; the
    // other listed properties leave the rows alone, which spares deleting and making them during a
    // download. A newly published property that the page shows must be added here, or the page
    // will not follow it.
    connect(&model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
        switch (property) {
        case PublishedProperty::planStatuses:
        case PublishedProperty::planResolutions: refreshPlans(); break;
        case PublishedProperty::devices:
        case PublishedProperty::deviceLoadError:
        case PublishedProperty::isLoadingDevices:
        case PublishedProperty::catalogLoadProgress:
        case PublishedProperty::hasCompletedCatalogLoad:
        case PublishedProperty::downloadTasks:
        case PublishedProperty::selectedManagedDownloadIDs:
        case PublishedProperty::firmwareUpdatesAvailable:
        case PublishedProperty::isUpdateBannerDismissed:
        case PublishedProperty::downloadedFirmware:
        case PublishedProperty::libraryTotalBytes:
        case PublishedProperty::activityLog: refresh(); break;
        default: break;
        }
    });
    // Plans live in the settings rather than the model, so their changes arrive by a signal of
    // their own. The theme matters to the rows because their accent and text colours are fixed
    // when they are made.
    connect(&settings, &AppSettings::downloadPlansChanged, this, &OverviewWorkspace::refreshPlans);
    connect(&settings, &AppSettings::selectedThemeChanged, this, &OverviewWorkspace::refreshPlans);
    // No signal has arrived yet at this point, so both refreshes run once by hand to fill the
    // empty labels and set the first visibility.
    refresh();
    refreshPlans();
}

// Builds the catalog error card with its retry button. The text, the visibility and the button's
// enabled state are left to refresh().
QWidget* OverviewWorkspace::buildError()
{
    auto* banner = new PremiumSurface(14, this);
    m_error = banner;
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    auto* icon = new QLabel(banner);
    icon->setPixmap(SymbolCatalog::pixmap("exclamationmark.triangle.fill"_sym, KitStyle::orange(), 22));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(KitText::label(L10n::tr(QStringLiteral("premium.catalog.error.title")),
                                     KitText::font(13, QFont::DemiBold), banner));
    m_errorMessage = KitText::label(QString(), KitText::font(KitStyle::calloutPointSize), banner);
    m_errorMessage->setWordWrap(true);
    column->addWidget(m_errorMessage);
    row->addLayout(column, 1);
    m_retry = new QPushButton(SymbolCatalog::icon("arrow.clockwise"_sym, QColor(Qt::white)),
                              L10n::tr(QStringLiteral("sidebar.retry")), banner);
    m_retry->setDefault(true);
    // The model is held by a QPointer, which turns null if the model is destroyed, and it is
    // tested before the load begins. The click does not wait for the catalog: the outcome reaches
    // the page through the model's published values.
    connect(m_retry, &QPushButton::clicked, this, [model = QPointer<IPSWViewModel>(&m_model)] {
        Async::spawn([model]() -> QCoro::Task<void> {
            if (model)
                co_await model->loadCatalog();
        });
    });
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    return banner;
}

// Builds the hero with its labels empty; refresh() writes the kicker, title, message, symbol and
// primary button. Only the folder button gets its final text here.
QWidget* OverviewWorkspace::buildHero()
{
    auto* hero = new PremiumSurface(20, this);
    auto* row = new QHBoxLayout(hero);
    row->setContentsMargins(30, 30, 30, 30);
    row->setSpacing(32);
    auto* column = new QVBoxLayout;
    column->setSpacing(14);
    auto* kickerRow = new QHBoxLayout;
    kickerRow->setSpacing(5);
    m_kickerIcon = new QLabel(hero);
    m_kicker = KitText::label(QString(), KitText::font(KitStyle::captionPointSize, QFont::DemiBold), hero);
    kickerRow->addWidget(m_kickerIcon);
    kickerRow->addWidget(m_kicker);
    kickerRow->addStretch(1);
    column->addLayout(kickerRow);
    QFont titleFont = KitText::font(28, QFont::DemiBold);
    // Absolute spacing is in pixels, so the letters of the large title sit half a pixel closer
    // together.
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    m_title = KitText::label(QString(), titleFont, hero);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_message = KitText::label(QString(), KitText::font(13), hero);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 8, 0, 0);
    actions->setSpacing(10);
    m_primary = new QPushButton(hero);
    m_primary->setDefault(true);
    m_folder = new QPushButton(hero);
    m_folder->setText(L10n::tr(QStringLiteral("menu.open_folder")));
    actions->addWidget(m_primary);
    actions->addWidget(m_folder);
    actions->addStretch(1);
    column->addLayout(actions);
    row->addLayout(column, 1);
    auto* artwork = new QLabel(hero);
    artwork->setFixedSize(140, 140);
    artwork->setAlignment(Qt::AlignCenter);
    artwork->setAccessibleName(QString());
    row->addWidget(artwork, 0, Qt::AlignVCenter);
    // The artwork has no field: refresh() finds it by this object name to paint it in the current
    // accent. Changing the name here alone would leave the picture blank.
    artwork->setObjectName(QStringLiteral("hero-artwork"));
    connect(m_primary, &QPushButton::clicked, this, [this] {
        // Decided at the click: the downloads may have ended since the page was drawn.
        m_navigate(TransferSummary(m_model.downloadTasks()).hasActiveTransfers() ? WorkspaceSection::transfers
                                                                                 : WorkspaceSection::catalog);
    });
    // The folder button does not depend on the hero's state and stays available while the catalog
    // loads.
    connect(m_folder, &QPushButton::clicked, this, [this] { m_model.openDownloadFolder(); });
    return hero;
}

QWidget* OverviewWorkspace::buildTiles()
{
    auto* tiles = new QWidget(this);
    auto* row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // The tiles start with an empty value and a single space as detail; refresh() fills in both
    // for the three of them.
    m_devicesTile = new PremiumMetricTile(L10n::tr(QStringLiteral("premium.metric.devices")), QString(),
                                          "square.grid.2x2"_sym, KitStyle::blue(), QStringLiteral(" "), tiles);
    m_transfersTile = new PremiumMetricTile(L10n::tr(QStringLiteral("premium.metric.transfers")), QString(),
                                            "arrow.down.circle"_sym, QColor(94, 92, 230), QStringLiteral(" "), tiles);
    m_libraryTile = new PremiumMetricTile(L10n::tr(QStringLiteral("premium.metric.library")), QString(),
                                          "externaldrive"_sym, KitStyle::mint(), QStringLiteral(" "), tiles);
    for (PremiumMetricTile* tile : {m_devicesTile, m_transfersTile, m_libraryTile}) {
        // The tiles share the width equally but do not go below 185 each, so the row needs at
        // least 3 x 185 + 2 x 14 = 583 pixels.
        tile->setMinimumWidth(185);
        row->addWidget(tile, 1);
    }
    return tiles;
}

QWidget* OverviewWorkspace::buildBanner()
{
    auto* banner = new OverviewBannerSurface(this);
    m_banner = banner;
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(16);
    auto* icon = new QLabel(banner);
    icon->setPixmap(SymbolCatalog::pixmap("arrow.up.forward.circle.fill"_sym, KitStyle::orange(), 28));
    row->addWidget(icon);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(
        KitText::label(L10n::tr(QStringLiteral("updates.banner.title")), KitText::font(13, QFont::DemiBold), banner));
    m_bannerMessage = KitText::label(QString(), KitText::font(KitStyle::calloutPointSize), banner);
    m_bannerMessage->setWordWrap(true);
    column->addWidget(m_bannerMessage);
    row->addLayout(column, 1);
    m_bannerDownload = new QPushButton(L10n::tr(QStringLiteral("updates.banner.download")), banner);
    row->addWidget(m_bannerDownload);
    m_bannerDismiss = new QToolButton(banner);
    // This first icon uses the colour at build time; refresh() sets it again so that it follows a
    // change between light and dark.
    m_bannerDismiss->setIcon(SymbolCatalog::icon("xmark"_sym, KitEnvironment::of(this).primary()));
    m_bannerDismiss->setToolTip(L10n::tr(QStringLiteral("premium.action.dismiss")));
    // The button shows a symbol without text, so the tooltip also serves as the name read by
    // assistive technology.
    m_bannerDismiss->setAccessibleName(m_bannerDismiss->toolTip());
    row->addWidget(m_bannerDismiss);
    // The downloads are requested before the page changes, so the transfers section is opened
    // after the model has been told.
    connect(m_bannerDownload, &QPushButton::clicked, this, [this] {
        m_model.downloadAllUpdates();
        m_navigate(WorkspaceSection::transfers);
    });
    // The click only sets the flag in the model. The banner disappears when the model publishes
    // the change and refresh() reads the flag.
    connect(m_bannerDismiss, &QToolButton::clicked, this, [this] { m_model.setIsUpdateBannerDismissed(true); });
    return banner;
}

// Makes the frame of the plans section. The card's layout m_planRows stays empty until
// refreshPlans() fills it, and it has no spacing or margins so that rows and dividers meet edge to
// edge.
QWidget* OverviewWorkspace::buildPlans()
{
    m_plans = new QWidget(this);
    auto* column = new QVBoxLayout(m_plans);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(overviewSectionHeader(
        QStringLiteral("overview.plans.title"), nullptr, [this] { m_navigate(WorkspaceSection::plans); }, m_plans));
    m_planCard = new PremiumSurface(14, m_plans);
    m_planRows = new QVBoxLayout(m_planCard);
    m_planRows->setContentsMargins(0, 0, 0, 0);
    m_planRows->setSpacing(0);
    column->addWidget(m_planCard);
    return m_plans;
}

// Makes the section of running downloads. The card model comes first because the list view is
// built on it, and the view comes before the controller, which takes it by reference along with
// the operations.
QWidget* OverviewWorkspace::buildActive()
{
    m_active = new QWidget(this);
    auto* column = new QVBoxLayout(m_active);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(overviewSectionHeader(
        QStringLiteral("premium.overview.active_title"), &m_activeSubtitle,
        [this] { m_navigate(WorkspaceSection::transfers); }, m_active));
    m_activeCards = new DownloadCardListModel(this);
    m_activeList = new DownloadCardListView(m_settings, m_activeCards, m_active);
    m_activeList->setObjectName(QStringLiteral("overview-active-list"));
    m_activeList->setFitsContent(true);
    m_activeController = new DownloadCardController(*m_activeList, m_operations, m_settings);
    column->addWidget(m_activeList);
    return m_active;
}

QWidget* OverviewWorkspace::buildRecent()
{
    auto* region = new QWidget(this);
    auto* column = new QVBoxLayout(region);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(overviewSectionHeader(
        QStringLiteral("premium.overview.recent_activity"), nullptr, [this] { m_navigate(WorkspaceSection::activity); },
        region));
    // The card gets a copy of the clock, and its entries come later from refresh().
    m_recent = new RecentActivityCard(m_now, region);
    column->addWidget(m_recent);
    return region;
}

QWidget* OverviewWorkspace::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(10);
    column->addWidget(new OverviewDivider(0, footer));
    auto* row = new QHBoxLayout;
    m_footerLabel = KitText::label(L10n::tr(QStringLiteral("support.section.title")),
                                   KitText::font(KitStyle::captionPointSize), footer);
    row->addWidget(m_footerLabel);
    row->addStretch(1);
    // The feedback button and the support links take their place here once they exist.
    column->addLayout(row);
    return footer;
}

// Gathers the three inputs from the model for the function of the same name. The namespace has to
// be spelled out, since the plain name would find this method instead.
OverviewPresentation::HeroState OverviewWorkspace::heroState() const
{
    return OverviewPresentation::heroState(m_model.isAwaitingCatalog(),
                                           TransferSummary(m_model.downloadTasks()).hasActiveTransfers(),
                                           int(m_model.firmwareUpdatesAvailable().size()));
}

// Counts the plan buttons by their object name, because the layout also holds dividers: 3 plans
// make 5 items, of which 3 count. The name must match the one set in refreshPlans().
int OverviewWorkspace::planRowCount() const
{
    int rows = 0;
    for (int i = 0; i < m_planRows->count(); ++i)
        rows += m_planRows->itemAt(i)->widget() && m_planRows->itemAt(i)->widget()->objectName() == u"plan-row" ? 1 : 0;
    return rows;
}

// Colours are baked into pixmaps, icons and label palettes when they are set, so a new environment
// calls for both refreshes.
void OverviewWorkspace::environmentChanged()
{
    refresh();
    refreshPlans();
}

void OverviewWorkspace::refresh()
{
    // The summary, the update count and the two flags are read once at the top, so that the texts,
    // symbol and button below describe the same moment.
    const TransferSummary summary(m_model.downloadTasks());
    const int updates = int(m_model.firmwareUpdatesAvailable().size());
    const bool active = summary.hasActiveTransfers();
    const bool awaiting = m_model.isAwaitingCatalog();
    const KitEnvironment environment = KitEnvironment::of(this);

    // The error card shows only when there is no device to display. If a reload fails while an
    // earlier catalog is still present, the page stays as it was, without the card.
    m_error->setVisible(m_model.deviceLoadError().has_value() && m_model.devices().isEmpty());
    m_errorMessage->setText(m_model.deviceLoadError().value_or(QString()));
    // Retrying is blocked during a load, so a second click cannot start another one.
    m_retry->setEnabled(!m_model.isLoadingDevices());

    const HeroState state = heroState();
    m_kicker->setText(L10n::tr(kickerKey(state)));
    KitText::setColor(m_kicker, environment.accent());
    m_kickerSymbol = kickerSymbol(active, updates).toString();
    // The pixmap is drawn for the screen's pixel ratio, which keeps the small symbol sharp on a
    // high-density display.
    m_kickerIcon->setPixmap(
        SymbolCatalog::pixmap(QStringView(m_kickerSymbol), environment.accent(), 12, devicePixelRatioF()));
    m_title->setText(L10n::tr(titleKey(state)));
    m_message->setText(message(state, summary.overallProgressSummary(), updates));
    KitText::setColor(m_message, environment.secondary());
    KitText::setColor(m_footerLabel, environment.secondary());
    KitText::setColor(m_bannerMessage, environment.secondary());
    m_bannerDismiss->setIcon(SymbolCatalog::icon("xmark"_sym, environment.primary()));
    // The label follows the transfers, not the hero state: with a transfer running while the
    // catalog is awaited, the hero says loading but the button offers the transfers. This matches
    // the test made at the click.
    m_primary->setText(L10n::tr(active ? QStringLiteral("premium.action.open_transfers")
                                       : QStringLiteral("premium.action.browse_catalog")));
    if (auto* artwork = findChild<QLabel*>(QStringLiteral("hero-artwork")))
        artwork->setPixmap(SymbolCatalog::pixmap("square.stack.3d.up"_sym, withOpacity(environment.accent(), 0.55), 72,
                                                 devicePixelRatioF()));

    // While the catalog is awaited the tile shows a dash, since a 0 would read as a real count.
    // Afterwards the large number is the count of distinct models, and the detail line gives the
    // number of device entries.
    m_devicesTile->valueLabel()->setText(awaiting ? QStringLiteral("\u2014")
                                                  : QString::number(m_model.distinctModelCount()));
    m_devicesTile->detailLabel()->setText(
        awaiting ? L10n::tr(QStringLiteral("premium.overview.hero.loading"))
                 : L10n::tr(QStringLiteral("premium.metric.models_format"), m_model.devices().size()));
    // The local variable hides the function of the same name, so the call needs the namespace.
    const QList<DeviceDownloadTask> activeTasks = OverviewPresentation::activeTasks(m_model.downloadTasks());
    m_transfersTile->valueLabel()->setText(QString::number(activeTasks.size()));
    const int failed = failedTaskCount(m_model.downloadTasks());
    // With no failures the detail is a single space rather than an empty string, so the label
    // still holds a line of text.
    m_transfersTile->detailLabel()->setText(
        failed >= 1 ? L10n::trPlural(QStringLiteral("premium.metric.failed_format"), qint64(failed), failed)
                    : QStringLiteral(" "));
    m_libraryTile->valueLabel()->setText(FirmwareStorage::byteCountFormatter().string(m_model.libraryTotalBytes()));
    m_libraryTile->detailLabel()->setText(L10n::trPlural(QStringLiteral("premium.metric.files_format"),
                                                         qint64(m_model.downloadedFirmware().size()),
                                                         m_model.downloadedFirmware().size()));

    // Both conditions are needed: 2 updates show the banner until it is dismissed, and a banner
    // not dismissed still stays hidden at 0 updates.
    m_banner->setVisible(updates > 0 && !m_model.isUpdateBannerDismissed());
    m_bannerMessage->setText(L10n::trPlural(QStringLiteral("updates.banner.message"), qint64(updates), updates));

    m_active->setVisible(!activeTasks.isEmpty());
    const QString bytes = summary.transferByteSummary();
    m_activeSubtitle->setText(bytes);
    KitText::setColor(m_activeSubtitle, environment.secondary());
    // An empty byte summary hides the label, so the header does not keep a blank second line.
    m_activeSubtitle->setVisible(!bytes.isEmpty());
    QList<DownloadTaskCard> cards;
    const QSet<QString>& selection = m_model.selectedManagedDownloadIDs();
    // The list is already sorted by name, so the cards are the first 3 names. With 5 active
    // downloads the tile above says 5 and the section shows 3; mid() copes with a shorter list. A
    // card is marked as selected when its device identifier is in the model's selection.
    for (const DeviceDownloadTask& task : activeTasks.mid(0, activeCardLimit))
        cards.append(DownloadTaskCard::forTask(task, selection.contains(task.device.identifier), false));
    m_activeCards->setCards(std::move(cards));

    // The card is given the recent activity along with the limit of 5 entries.
    m_recent->setEntries(m_model.recentActivity(), recentEntryLimit);
}

void OverviewWorkspace::refreshPlans()
{
    const QList<DownloadPlan>& plans = m_settings.downloadPlans();
    m_plans->setVisible(!plans.isEmpty());
    // The plan rows are data, made again when the plans or their statuses change.
    while (QLayoutItem* item = m_planRows->takeAt(0)) {
        // Taking an item out of the layout does not delete its widget, which would remain a
        // visible child of the card. The widget is therefore deleted first, through the item, and
        // then the item itself.
        delete item->widget();
        delete item;
    }
    const KitEnvironment environment = KitEnvironment::of(this);
    for (qsizetype i = 0; i < plans.size(); ++i) {
        const DownloadPlan& plan = plans.at(i);
        // The whole row is one flat button, so it can be clicked and reached by keyboard anywhere
        // along its length. Its contents are child widgets in a layout, which is why the button's
        // accessible name has to be set separately.
        auto* entry = new QPushButton(m_planCard);
        entry->setObjectName(QStringLiteral("plan-row"));
        entry->setFlat(true);
        entry->setAccessibleName(plan.name);
        entry->setMinimumHeight(60);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        row->addWidget(new PlanSymbolTile(plan.symbolName(), environment.accent(), entry));
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(KitText::label(plan.name, KitText::font(KitStyle::calloutPointSize, QFont::DemiBold), entry));
        // A plan that has no resolution yet gets a default one from value(), and the status below
        // falls back to PlanStatus::empty() in the same way, so a new plan still gets a complete
        // row.
        const PlanResolution resolution = m_model.planResolutions().value(plan.id);
        const QString release =
            planReleaseLabel(plan.families, plan.rule == PlanRule::newestSigned, resolution.releaseVersion);
        auto* releaseLabel = KitText::label(release, KitText::font(KitStyle::captionPointSize), entry);
        KitText::setColor(releaseLabel, environment.secondary());
        column->addWidget(releaseLabel);
        row->addLayout(column, 1);
        const PlanStateBadge badge = planStateBadge(m_model.planStatuses().value(plan.id, PlanStatus::empty()));
        row->addWidget(
            new PremiumStatusBadge(badge.title, badge.symbol, badge.color(environment.isDark()), std::nullopt, entry));
        // A button does not take its size from a layout of its own: it is given it.
        entry->setMinimumHeight(std::max(60, row->sizeHint().height()));
        // Without this the labels, tile and badge could take the mouse events meant for the button
        // beneath them. The loop has to come after the last child is added, because it reaches
        // only those that exist by then.
        for (QWidget* child : entry->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(entry, &QPushButton::clicked, this, [this] { m_navigate(WorkspaceSection::plans); });
        m_planRows->addWidget(entry);
        // Dividers go between rows and not after the last: 1 plan has none, 3 plans have 2. Each
        // starts 64 pixels in from the card's left edge.
        if (i + 1 < plans.size()) {
            m_planRows->addWidget(new OverviewDivider(64, m_planCard));
        }
    }
}

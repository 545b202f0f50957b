/*
 * Assembles the plans page and keeps it in step with the model and the settings. Their signals are
 * routed to a refresh of the plan cards, of their transfer progress alone, or of the template
 * cards, while a theme change redraws the accent. Plan cards are kept by plan id and reused;
 * template cards are built once. User actions run the other way, from card signals to
 * PlanOperations, navigation, the editor sheet or the deletion prompt, and a changed plan list
 * comes back through downloadPlansChanged.
 */
#include "Workspaces/Plans/PlansWorkspace.h"

#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/PremiumSectionHeader.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Support/L10n/L10n.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/PlanSymbolTile.h"
#include "Workspaces/Plans/PlanCard.h"
#include "Workspaces/Plans/PlanEditorSheet.h"
#include "Workspaces/Plans/PlanOperations.h"
#include "Workspaces/Plans/PlanTemplateCard.h"
#include "Workspaces/Plans/PlanWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace PlanPresentation;

namespace {

// The order here is the order in the grid; the custom plan card follows after the last one.
constexpr PlanTemplate galleryTemplates[] = {PlanTemplate::latestMobile, PlanTemplate::latestIPhone,
                                             PlanTemplate::latestIPad, PlanTemplate::latestMac,
                                             PlanTemplate::restorableMobile};

// The custom plan card: outlined with a dashed line, on no surface.
class CustomPlanCard : public QWidget
{
public:
    explicit CustomPlanCard(QWidget* parent) : QWidget(parent)
    {
        setMinimumHeight(PlanTemplateCard::minimumCardHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(withOpacity(KitEnvironment::of(this).primary(), 0.18), 1);
        pen.setDashPattern({5, 4});
        painter.setPen(pen);
        // A stroke of width 1 is centred on its path, so the half-pixel inset keeps it inside the
        // widget: at a width of 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to
        // 200.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

QVBoxLayout* plainColumn(QWidget* widget, int spacing)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

} // namespace

// --- Template grid -----------------------------------------------------------------------------

PlanTemplateGrid::PlanTemplateGrid(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the parent layout ask heightForWidth. Without it the grid would be given heights based
    // on sizeHint, which assumes a single column.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PlanTemplateGrid::addCard(QWidget* card)
{
    card->setParent(this);
    m_cards << card;
    // The cards are placed by arrange and not by a QLayout, so the parent layout has to be told by
    // hand that the size has changed.
    updateGeometry();
}

int PlanTemplateGrid::columnsFor(int width)
{
    // n columns need n minimum widths and n - 1 gaps; adding one gap to the width turns that into
    // a plain division. Were the minimum 300 and the gap 10, a width of 610 would give 620 / 310 =
    // 2 columns and 609 would give 1. The max keeps one column however narrow the grid is.
    return std::max(1, (width + gridSpacing) / (minimumColumnWidth + gridSpacing));
}

// Measures the grid for a width and, with `place` set, also moves the cards. Using one loop for
// both keeps the reported height equal to the height the placed rows take up.
int PlanTemplateGrid::arrange(int width, bool place)
{
    // Never more columns than cards, so a few cards widen to fill the row. An empty grid still
    // counts one column, which keeps the division below valid.
    const int columns = std::min<int>(columnsFor(width), std::max<qsizetype>(1, m_cards.size()));
    // Whole-pixel division can leave a small rest at the right edge: with a gap of 10, a width of
    // 1000 and 3 columns give 980 / 3 = 326, which fills 998.
    const int columnWidth = std::max(1, (width - gridSpacing * (columns - 1)) / columns);
    int y = 0;
    for (qsizetype start = 0; start < m_cards.size(); start += columns) {
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + columns, m_cards.size()); ++i) {
            QWidget* card = m_cards.at(i);
            const int height = card->hasHeightForWidth() ? card->heightForWidth(columnWidth)
                : card->layout()                         ? card->layout()->totalHeightForWidth(columnWidth)
                                                         : card->sizeHint().height();
            // The minimum height has to count, because setGeometry does not make a widget smaller
            // than its minimum; a lower row would be overlapped by the one below.
            rowHeight = std::max({rowHeight, height, card->minimumHeight()});
        }
        // A second pass, since the row's height is known only after all its cards are measured;
        // each then gets that same height.
        if (place) {
            for (qsizetype i = start; i < std::min<qsizetype>(start + columns, m_cards.size()); ++i)
                m_cards.at(i)->setGeometry(int(i - start) * (columnWidth + gridSpacing), y, columnWidth, rowHeight);
        }
        y += rowHeight + gridSpacing;
    }
    // Recorded only when placing, so a layout that tries out other widths does not disturb the
    // column count in use.
    if (place)
        m_columns = columns;
    // Every row added a gap below itself, and the last one is taken off again. With a gap of 14,
    // two rows of 180 bring y to 388 and the result to 374.
    return m_cards.isEmpty() ? 0 : y - gridSpacing;
}

int PlanTemplateGrid::heightForWidth(int width) const
{
    // The cast is sound because arrange writes to no member and moves no card while `place` is
    // false.
    return const_cast<PlanTemplateGrid*>(this)->arrange(width, false);
}

QSize PlanTemplateGrid::sizeHint() const
{
    return {minimumColumnWidth, heightForWidth(minimumColumnWidth)};
}

QSize PlanTemplateGrid::minimumSizeHint() const
{
    return {minimumColumnWidth, 0};
}

void PlanTemplateGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
    // The height just given may not suit the new width, for instance when the column count
    // changed. Once the two match, no further layout is requested.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

// --- Page ------------------------------------------------------------------------------------------

PlansWorkspace::PlansWorkspace(IPSWViewModel& model, AppSettings& settings, std::shared_ptr<PlanOperations> operations,
                               Navigate navigate, std::function<Date()> now, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_settings(settings),
      m_operations(std::move(operations)),
      m_navigate(std::move(navigate)),
      m_now(now ? std::move(now) : std::function<Date()>(&Date::now))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new WorkspacePage(L10n::tr(QStringLiteral("workspace.plans")), L10n::tr(QStringLiteral("plans.subtitle")),
                               settings, this);
    outer->addWidget(m_page);
    // The order of these calls is the order on the page. buildHowItWorks comes last also because
    // it runs applyTint, which draws on the empty state's symbol and the template cards made
    // before it.
    m_page->addBlock(buildTopRow());
    m_page->addBlock(buildEmptyState());
    m_page->addBlock(buildPlans());
    m_page->addBlock(buildTemplates());
    m_page->addBlock(buildHowItWorks());

    connect(&model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
        switch (property) {
        case PublishedProperty::planStatuses:
        case PublishedProperty::planResolutions: refreshPlans(); break;
        // Transfer changes take the light path, which neither reorders cards nor asks for the free
        // space again.
        case PublishedProperty::downloadTasks: refreshPlanProgress(); break;
        case PublishedProperty::templatePreviews:
        case PublishedProperty::devices:
        case PublishedProperty::isLoadingDevices:
        case PublishedProperty::hasCompletedCatalogLoad: refreshTemplates(); break;
        default: break;
        }
    });
    connect(&settings, &AppSettings::downloadPlansChanged, this, &PlansWorkspace::refresh);
    connect(&settings, &AppSettings::selectedThemeChanged, this, &PlansWorkspace::applyTint);
    // Both calls need all blocks in place: environmentChanged uses m_customTile, m_newPlan and
    // m_customPlan without a null check.
    refresh();
    environmentChanged();
}

PlansWorkspace::~PlansWorkspace()
{
    // The sheet and the message box are children of the window, not of this page, so they would
    // outlive it if not deleted here. Both pointers are already null if the window deleted them
    // first.
    if (m_sheet)
        delete m_sheet.data();
    if (m_confirmation)
        delete m_confirmation.data();
}

QColor PlansWorkspace::tint() const
{
    return ThemePalette::accentRGB(m_settings.selectedTheme()).toColor();
}

QWidget* PlansWorkspace::buildTopRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    m_newPlan = new QPushButton(SymbolCatalog::icon("plus"_sym, KitEnvironment::of(this).primary()),
                                L10n::tr(QStringLiteral("plans.new")), row);
    m_newPlan->setToolTip(L10n::tr(QStringLiteral("plans.new")));
    connect(m_newPlan, &QPushButton::clicked, this, [this] { openEditor(PlanEditorDraft::newPlan()); });
    layout->addWidget(m_newPlan);
    return row;
}

QWidget* PlansWorkspace::buildEmptyState()
{
    auto* card = new PremiumSurface(20);
    m_empty = card;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    m_emptySymbol = new QLabel(card);
    m_emptySymbol->setFixedSize(54, 54);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    m_emptySymbol->setAccessibleName(QString());
    row->addWidget(m_emptySymbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(PlanWidgets::label(L10n::tr(QStringLiteral("plans.empty.title")),
                                        KitText::font(KitStyle::title3PointSize, QFont::DemiBold), card));
    auto* message = PlanWidgets::label(L10n::tr(QStringLiteral("plans.empty.message")),
                                       KitText::font(KitStyle::calloutPointSize), card);
    message->setWordWrap(true);
    // Only registers the label; its colour is set when environmentChanged applies the tones at the
    // end of the constructor.
    m_toned.add(message, Tone::secondary);
    texts->addWidget(message);
    row->addLayout(texts, 1);
    return card;
}

QWidget* PlansWorkspace::buildPlans()
{
    m_plansSection = new QWidget;
    auto* column = plainColumn(m_plansSection, 14);
    column->addWidget(
        new PremiumSectionHeader(L10n::tr(QStringLiteral("plans.yours")), std::nullopt, nullptr, m_plansSection));
    // Stays empty here; refreshPlans fills it and keeps it in the order of the plan list.
    m_cardStack = new QVBoxLayout;
    m_cardStack->setSpacing(14);
    column->addLayout(m_cardStack);
    return m_plansSection;
}

QWidget* PlansWorkspace::buildTemplates()
{
    auto* section = new QWidget;
    auto* column = plainColumn(section, 14);
    column->addWidget(new PremiumSectionHeader(L10n::tr(QStringLiteral("plans.templates.title")),
                                               L10n::tr(QStringLiteral("plans.templates.subtitle")), nullptr, section));
    m_grid = new PlanTemplateGrid(section);
    for (const PlanTemplate planTemplate : galleryTemplates) {
        auto* card = new PlanTemplateCard(planTemplate, tint());
        connect(card, &PlanTemplateCard::createRequested, this,
                [this](PlanTemplate chosen) { m_operations->createPlan(chosen); });
        connect(card, &PlanTemplateCard::selectRequested, this, [this](PlanTemplate chosen) {
            // The devices are selected first, so the catalog opens with the selection already
            // requested.
            m_operations->selectTemplateDevices(chosen);
            m_navigate(WorkspaceSection::catalog);
        });
        m_grid->addCard(card);
        m_templateCards << card;
    }

    // Built apart from the template cards and not added to m_templateCards, so it receives no
    // state and no accent. Its colours follow the scheme through environmentChanged, and its
    // button opens a blank draft.
    auto* custom = new CustomPlanCard(nullptr);
    auto* customColumn = new QVBoxLayout(custom);
    customColumn->setContentsMargins(16, 16, 16, 16);
    customColumn->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_customTile = new PlanSymbolTile(QStringLiteral("slider.horizontal.3"), KitStyle::secondaryLabel(false), custom);
    header->addWidget(m_customTile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = PlanWidgets::label(L10n::tr(QStringLiteral("plans.custom.title")),
                                     KitText::font(PlanWidgets::headlinePointSize, QFont::DemiBold), custom);
    title->setWordWrap(true);
    auto* detail = PlanWidgets::label(L10n::tr(QStringLiteral("plans.custom.detail")),
                                      KitText::font(KitStyle::calloutPointSize), custom);
    detail->setWordWrap(true);
    m_toned.add(detail, Tone::secondary);
    texts->addWidget(title);
    texts->addWidget(detail);
    header->addLayout(texts, 1);
    customColumn->addLayout(header);
    customColumn->addStretch(1);
    m_customPlan = new QPushButton(SymbolCatalog::icon("plus"_sym, KitEnvironment::of(this).primary()),
                                   L10n::tr(QStringLiteral("plans.custom.action")), custom);
    connect(m_customPlan, &QPushButton::clicked, this, [this] { openEditor(PlanEditorDraft::newPlan()); });
    customColumn->addWidget(m_customPlan, 0, Qt::AlignLeft);
    m_grid->addCard(custom);
    column->addWidget(m_grid);
    return section;
}

QWidget* PlansWorkspace::buildHowItWorks()
{
    auto* section = new QWidget;
    auto* column = plainColumn(section, 10);
    column->addWidget(
        new PremiumSectionHeader(L10n::tr(QStringLiteral("plans.how.title")), std::nullopt, nullptr, section));
    auto* card = new PremiumSurface(14, section);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(10);
    const std::pair<SymbolName, const char*> entries[] = {
        {"antenna.radiowaves.left.and.right"_sym, "plans.how.release"},
        {"arrow.down.circle"_sym, "plans.how.download"},
        {"trash"_sym, "plans.how.cleanup"},
        {"calendar.badge.clock"_sym, "plans.how.schedule"},
    };
    for (const auto& [symbol, key] : entries) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* icon = new QLabel(card);
        icon->setFixedWidth(20);
        icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        icon->setAccessibleName(QString());
        // The symbol's name is kept on the label as a property, so applyTint can draw the icon
        // again in another accent without a second list.
        icon->setProperty("symbol", symbol.toString());
        m_howSymbols << icon;
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text =
            PlanWidgets::label(L10n::tr(QString::fromLatin1(key)), KitText::font(KitStyle::calloutPointSize), card);
        text->setWordWrap(true);
        m_toned.add(text, Tone::secondary);
        row->addWidget(text, 1);
        rows->addLayout(row);
    }
    column->addWidget(card);
    applyTint();
    return section;
}

void PlansWorkspace::applyTint()
{
    const QColor accent = tint();
    if (m_emptySymbol) {
        // The pixmap is sized in device pixels, 108 a side at a ratio of 2. Setting the ratio lets
        // the drawing below keep to the logical 54.
        QPixmap tile(54 * devicePixelRatioF(), 54 * devicePixelRatioF());
        tile.setDevicePixelRatio(devicePixelRatioF());
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, 54, 54), 14, 14);
        painter.fillPath(shape, withOpacity(accent, 0.1));
        // The symbol of 30 is centred in the tile: 12 + 30 + 12 = 54.
        painter.drawPixmap(QPointF(12, 12), SymbolCatalog::pixmap("checklist"_sym, accent, 30, devicePixelRatioF()));
        // Painting has to end before the label takes the pixmap, as the painter still works on it
        // until then.
        painter.end();
        m_emptySymbol->setPixmap(tile);
    }
    for (QLabel* icon : std::as_const(m_howSymbols))
        icon->setPixmap(
            SymbolCatalog::pixmap(QStringView(icon->property("symbol").toString()), accent, 15, devicePixelRatioF()));
    for (PlanTemplateCard* card : std::as_const(m_templateCards))
        card->setTint(accent);
    for (PlanCard* card : std::as_const(m_cards))
        card->setTint(accent);
}

void PlansWorkspace::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    // Covers the colours that follow light or dark; the accent has its own path in applyTint. The
    // plus icons are made again because their colour is drawn into them.
    m_toned.apply(environment.isDark());
    m_customTile->setTint(environment.secondary());
    const QIcon plus = SymbolCatalog::icon("plus"_sym, environment.primary());
    m_newPlan->setIcon(plus);
    m_customPlan->setIcon(plus);
}

QList<PlanCard*> PlansWorkspace::cards() const
{
    QList<PlanCard*> ordered;
    // m_order supplies the sequence of the plan list, which the map of cards does not record.
    // refreshPlans makes a card for each id before it stores the order.
    for (const QUuid& id : m_order)
        ordered << m_cards.value(id);
    return ordered;
}

PlanCard* PlansWorkspace::makeCard(const QUuid& id)
{
    // The new card is wired and registered but has neither inputs nor a place in the stack;
    // refreshPlans supplies both right after.
    auto* card = new PlanCard(*m_operations, tint(), m_plansSection);
    connect(card, &PlanCard::editRequested, this,
            [this](const DownloadPlan& plan) { openEditor(PlanEditorDraft::editing(plan)); });
    connect(card, &PlanCard::deleteRequested, this, &PlansWorkspace::requestDeletion);
    connect(card, &PlanCard::showCatalogRequested, this, [this] { m_navigate(WorkspaceSection::catalog); });
    m_cards.insert(id, card);
    return card;
}

void PlansWorkspace::refresh()
{
    refreshPlans();
    refreshTemplates();
}

// Brings the cards in line with the plan list in three steps: collect the ids, drop the cards
// whose id is gone, then create, place and fill a card for each id left. Existing cards are
// reused, so their widgets survive a refresh.
void PlansWorkspace::refreshPlans()
{
    const QList<DownloadPlan>& plans = m_settings.downloadPlans();
    PlanWidgets::setShown(m_empty, plans.isEmpty());
    PlanWidgets::setShown(m_plansSection, !plans.isEmpty());

    // Cards of plans that are gone leave; new plans get a card; the order follows the list.
    QList<QUuid> order;
    for (const DownloadPlan& plan : plans) {
        // A repeated id gets one card: ids A, B, A give the order A, B, and the search below then
        // takes the first plan with id A.
        if (!order.contains(plan.id))
            order << plan.id;
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!order.contains(it.key())) {
            // The card leaves the layout at once, so the positions compared below are right. It is
            // hidden because deleteLater keeps it alive until control returns to the event loop,
            // and deleted late because a signal of that very card may have led here.
            m_cardStack->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    // Free space and time are read once for the whole pass, so all cards are judged by the same
    // values; with no plans the space is not asked for.
    const std::optional<qint64> freeBytes = plans.isEmpty() ? std::nullopt : m_operations->freeDownloadBytes();
    const Date now = m_now();
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QUuid& id = order.at(i);
        PlanCard* card = m_cards.value(id);
        if (!card)
            card = makeCard(id);
        // indexOf gives -1 for a new card, so that is inserted here too. Positions before i are
        // already settled: going from A, B, C to C, A, B moves C to the front, after which A and B
        // are in place and stay untouched.
        if (m_cardStack->indexOf(card) != i) {
            m_cardStack->removeWidget(card);
            m_cardStack->insertWidget(int(i), card);
        }
        // The search cannot fail, since each id in `order` was taken from this same list, so the
        // result is dereferenced without a check.
        const auto plan =
            std::find_if(plans.cbegin(), plans.cend(), [&id](const DownloadPlan& p) { return p.id == id; });
        PlanCardInputs inputs;
        inputs.plan = *plan;
        // A plan the model has no status or resolution for yet is shown with the empty ones.
        inputs.status = m_model.planStatuses().value(id, PlanStatus::empty());
        inputs.transferredFiles = PlanPresentation::transferredFiles(inputs.status, m_model.downloadTasks());
        inputs.resolution = m_model.planResolutions().value(id, PlanResolution::empty());
        inputs.freeBytes = freeBytes;
        inputs.now = now;
        card->setInputs(inputs);
        PlanWidgets::setShown(card, true);
    }
    m_order = order;
}

void PlansWorkspace::refreshPlanProgress()
{
    // Works from the status each card received at its last setInputs and changes the transferred
    // files alone, so a new status still has to come through refreshPlans.
    for (PlanCard* card : std::as_const(m_cards))
        card->setTransferredFiles(PlanPresentation::transferredFiles(card->inputs().status, m_model.downloadTasks()));
}

void PlansWorkspace::refreshTemplates()
{
    const QList<DownloadPlan>& plans = m_settings.downloadPlans();
    const bool awaiting = m_model.isAwaitingCatalog();
    for (PlanTemplateCard* card : std::as_const(m_templateCards)) {
        const PlanTemplate planTemplate = card->planTemplate();
        // A plan made from the template but carrying its own devices does not count as the
        // template's plan.
        const bool existing = std::any_of(plans.cbegin(), plans.cend(), [planTemplate](const DownloadPlan& plan) {
            return plan.planTemplate == planTemplate && !plan.devices;
        });
        const auto preview = m_model.templatePreviews().constFind(planTemplate);
        // A preview that is missing goes on as nullopt, which lets the card's form tell it from
        // one that has arrived.
        card->setState(preview == m_model.templatePreviews().cend() ? std::nullopt : std::optional(*preview), existing,
                       awaiting);
    }
}

void PlansWorkspace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as when a minimised window is
    // restored. Plans are resolved only when the application itself shows the page.
    if (!event->spontaneous())
        m_operations->resolvePlans();
}

void PlansWorkspace::openEditor(const PlanEditorDraft& draft)
{
    // An open sheet is closed before the new draft is stored. m_sheet is cleared ahead of reject,
    // so if the sheet's callback runs during it, that callback resets the old draft and finds no
    // sheet to delete; the deletion stays with the line below.
    if (m_sheet) {
        PlanEditorSheet* previous = m_sheet;
        m_sheet.clear();
        previous->reject();
        previous->deleteLater();
    }
    m_editor = draft;
    const QUuid id = draft.id;
    // The sheet belongs to the window, so its callback may run when this page is gone; the guarded
    // pointer then reads null.
    QPointer<PlansWorkspace> self(this);
    auto* sheet = new PlanEditorSheet(
        draft, m_model, m_operations, tint(),
        [self, id] {
            // A late call from an earlier sheet is ignored because its id differs from the current
            // draft's, and a second call from the same sheet because the draft is already reset.
            if (!self || !self->m_editor || self->m_editor->id != id)
                return;
            self->m_editor.reset();
            if (self->m_sheet) {
                self->m_sheet->deleteLater();
                self->m_sheet.clear();
            }
        },
        window());
    // The sheet is not a descendant of this page, so the page's environment is handed to it
    // explicitly.
    KitEnvironment::set(sheet, KitEnvironment::of(this));
    m_sheet = sheet;
    sheet->open();
}

void PlansWorkspace::requestDeletion(const DownloadPlan& plan)
{
    m_pendingDeletion = plan;
    // With a box already open no second one appears; the open box then answers for the plan just
    // stored.
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, L10n::tr(QStringLiteral("plans.delete.title")),
                                L10n::tr(QStringLiteral("plans.delete.title")), QMessageBox::Cancel, window());
    box->setInformativeText(L10n::tr(QStringLiteral("plans.delete.message")));
    QPushButton* destroy =
        box->addButton(L10n::tr(QStringLiteral("plans.delete.action")), QMessageBox::DestructiveRole);
    // Cancel is the default, so pressing Return does not delete the plan.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, destroy] {
        // finished also comes when the box is dismissed by Escape or by closing it. Whatever is
        // not the destructive button counts as cancelling.
        if (box->clickedButton() == destroy)
            confirmDeletion();
        else
            cancelDeletion();
    });
    // The box deletes itself on closing, which turns this pointer null and lets the next request
    // open a new one.
    m_confirmation = box;
    box->open();
}

void PlansWorkspace::confirmDeletion()
{
    // The pending plan is taken out before deletePlan runs, so a second call, even one made during
    // the deletion, finds nothing left to delete.
    if (const std::optional<DownloadPlan> pending = std::exchange(m_pendingDeletion, std::nullopt))
        m_operations->deletePlan(*pending);
}

void PlansWorkspace::cancelDeletion()
{
    m_pendingDeletion.reset();
}

/*
 * Lays out the catalogue's family chips, facet pills, reset button and sort menu, and ties them to
 * the view model. Input travels one way: a click writes to the model, and the widgets change once
 * the model publishes one of the properties the bar listens for. refresh() then reads the whole
 * state back, fills chips and menus, and finally calls the facet row's relayout(), because that
 * row places its children by hand. The row keeps pills and sort menu on one line while they fit,
 * else lets the pills wrap with the sort menu beneath.
 */
#include "Workspaces/Catalog/CatalogFilterBar.h"

#include "Model/SidebarSortOption.h"
#include "Shell/Kit/BrowserFilterChip.h"
#include "Shell/Kit/FlowLayout.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/UiContext.h"
#include "Support/L10n/L10n.h"
#include "ViewModel/CatalogFacetTexts.h"
#include "ViewModel/CatalogLibraryFacet.h"
#include "ViewModel/CatalogPresenter.h"
#include "ViewModel/CatalogReleaseFacet.h"
#include "ViewModel/CatalogSigningFacet.h"
#include "ViewModel/IPSWViewModel.h"
#include "ViewModel/SortDirectionOption.h"
#include "Workspaces/Catalog/BrowserSortMenu.h"
#include "Workspaces/Catalog/CatalogFacetMenu.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int facetSpacing = 8;
// Added to the spacing that already follows the last pill, so at least 8 + 12 = 20 pixels separate
// the pills from the sort menu on a shared line.
constexpr int facetMinimumGap = 12;

// The chip symbol of a family's symbol name.
std::optional<SymbolName> familySymbol(const QString& name)
{
    // The model supplies the name as text, while a chip takes a SymbolName; a name outside this
    // list gives a chip without a symbol.
    static const SymbolName known[] = {"iphone"_sym,         "ipad"_sym,    "ipodtouch"_sym,
                                       "appletv"_sym,        "homepod"_sym, "visionpro"_sym,
                                       "laptopcomputer"_sym, "macbook"_sym, "cpu"_sym};
    for (const SymbolName& symbol : known) {
        if (symbol.view() == name)
            return symbol;
    }
    return std::nullopt;
}

// Tells a missing count from a count of 0: a facet absent from the map yields no number at all.
template<typename Facet>
std::optional<int> countOf(const QMap<Facet, int>& counts, Facet facet)
{
    const auto found = counts.constFind(facet);
    return found == counts.cend() ? std::nullopt : std::optional<int>(*found);
}

} // namespace

// --- The facet row ---------------------------------------------------------------------------

CatalogFacetRow::CatalogFacetRow(QList<QWidget*> leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_leading(std::move(leading)), m_trailing(trailing)
{
    // Taking the widgets as children gives the row ownership of them; the bar creates them without
    // a parent.
    for (QWidget* item : std::as_const(m_leading))
        item->setParent(this);
    m_trailing->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Asks isHidden() and not isVisible(): before the window is shown no child is visible, and the row
// would be measured as if it were empty.
QList<QWidget*> CatalogFacetRow::shownLeading() const
{
    QList<QWidget*> shown;
    for (QWidget* item : m_leading) {
        if (!item->isHidden())
            shown.append(item);
    }
    return shown;
}

// The least width for one line. With a sort menu of 100 and pills of 80 and 90 it is 100 + 12 + 88
// + 98 = 298.
int CatalogFacetRow::wideWidth() const
{
    int width = m_trailing->sizeHint().width() + facetMinimumGap;
    for (QWidget* item : shownLeading())
        width += item->sizeHint().width() + facetSpacing;
    return width;
}

// Measures and places in one routine, so the height promised by heightForWidth() is the one
// relayout() produces. With `apply` false no widget is touched; with true it moves the children,
// which a const method may do through their pointers.
int CatalogFacetRow::place(int width, bool apply) const
{
    const QList<QWidget*> items = shownLeading();
    const QSize trailing = m_trailing->sizeHint();
    if (wideWidth() <= width) {
        int height = trailing.height();
        for (QWidget* item : items)
            height = std::max(height, item->sizeHint().height());
        if (apply) {
            int x = 0;
            for (QWidget* item : items) {
                const QSize size = item->sizeHint();
                // Items of different heights are centred on the tallest one.
                item->setGeometry(x, (height - size.height()) / 2, size.width(), size.height());
                x += size.width() + facetSpacing;
            }
            // Set from the right edge, so all spare width falls between the pills and the sort
            // menu.
            m_trailing->setGeometry(width - trailing.width(), (height - trailing.height()) / 2, trailing.width(),
                                    trailing.height());
        }
        return height;
    }
    // Narrow: the pills flow, the sort menu sits below at the right.
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QWidget* item : items) {
        const QSize size = item->sizeHint();
        // The test for x > 0 keeps a pill wider than the row at the start of its line instead of
        // leaving an empty line above it. Take a width of 200 and pills of 80, 90 and 60, each 30
        // high: the second ends at 178, the third would end at 246 and so starts a new line at y =
        // 38.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + facetSpacing;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(x, y, size.width(), size.height());
        x += size.width() + facetSpacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    // Closes the last line of pills; in the example above the sort menu then starts at 38 + 30 + 8
    // = 76.
    y += rowHeight + facetSpacing;
    // A sort menu wider than the row starts at the left edge and not at a negative position.
    if (apply)
        m_trailing->setGeometry(std::max(0, width - trailing.width()), y, trailing.width(), trailing.height());
    return y + trailing.height();
}

int CatalogFacetRow::heightForWidth(int width) const
{
    return place(width, false);
}

QSize CatalogFacetRow::sizeHint() const
{
    // Asks for the one-line form; a narrower width is answered by heightForWidth().
    return {wideWidth(), place(wideWidth(), false)};
}

QSize CatalogFacetRow::minimumSizeHint() const
{
    // Lets a layout squeeze the row down to the sort menu's width, as the pills can wrap.
    return {m_trailing->sizeHint().width(), 0};
}

// Has to be called whenever a child's size or visibility changes, because no QLayout watches them.
// The height depends only on the width and the children, so the resize caused by setFixedHeight()
// comes back with the same result and the chain stops.
void CatalogFacetRow::relayout()
{
    const int height = place(width(), true);
    if (height != this->height()) {
        setFixedHeight(height);
        updateGeometry();
    }
}

void CatalogFacetRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// --- The bar ---------------------------------------------------------------------------------

CatalogFilterBar::CatalogFilterBar(IPSWViewModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_tint(QColor(10, 132, 255))
{
    setObjectName(QStringLiteral("catalog-filter-bar"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    m_chipArea = new QWidget(this);
    new FlowLayout(6, m_chipArea);
    stack->addWidget(m_chipArea);

    // Created without a parent, like the reset button and the sort menu below; CatalogFacetRow
    // adopts them all.
    m_library = new CatalogFacetMenu(L10n::tr(QStringLiteral("catalog.facet.library")));
    m_signing = new CatalogFacetMenu(L10n::tr(QStringLiteral("catalog.facet.signing")));
    m_train = new CatalogFacetMenu(L10n::tr(QStringLiteral("catalog.facet.train")));
    m_released = new CatalogFacetMenu(L10n::tr(QStringLiteral("catalog.facet.released")));
    m_library->setObjectName(QStringLiteral("facet-library"));
    m_signing->setObjectName(QStringLiteral("facet-signing"));
    m_train->setObjectName(QStringLiteral("facet-train"));
    m_released->setObjectName(QStringLiteral("facet-released"));

    auto* reset = new QToolButton;
    reset->setObjectName(QStringLiteral("facet-reset"));
    reset->setText(L10n::tr(QStringLiteral("catalog.facet.reset")));
    reset->setToolTip(L10n::tr(QStringLiteral("catalog.facet.reset.help")));
    reset->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    reset->setAutoRaise(true);
    reset->setFont(KitText::font(12, QFont::Medium));
    reset->setFocusPolicy(Qt::StrongFocus);
    reset->setMinimumHeight(28);
    reset->setIcon(SymbolCatalog::icon("xmark.circle.fill"_sym, QColor(128, 128, 128)));
    m_reset = reset;
    connect(reset, &QToolButton::clicked, this, [this] { m_model.catalog().resetCatalogFilters(); });

    // The sort menu knows nothing of the view model: it works with option keys as text and with
    // these functions, which read the model at the moment they are called.
    BrowserSortMenu::Inputs sort;
    for (SidebarSortOption option : RawValues::allCases<SidebarSortOption>())
        sort.keys.append(RawValues::text(option));
    sort.keyTitle = [](const QString& key) {
        // A key that cannot be parsed is titled like the name option, whereas setSelection ignores
        // such a key.
        return SidebarSortOptions::title(RawValues::parse<SidebarSortOption>(key).value_or(SidebarSortOption::name));
    };
    sort.selection = [this] { return RawValues::text(m_model.sortOption()); };
    sort.setSelection = [this](const QString& key) {
        if (const auto option = RawValues::parse<SidebarSortOption>(key))
            m_model.setSortOption(*option);
    };
    sort.ascending = [this] { return m_model.sortAscending(); };
    sort.setAscending = [this](bool ascending) { m_model.setSortAscending(ascending); };
    sort.directions = [this] { return SortDirectionOption::options(m_model.sortOption()); };
    sort.help = [this]() -> std::optional<QString> {
        if (m_model.sortOption() == SidebarSortOption::modelReleaseDate)
            return L10n::tr(QStringLiteral("sidebar.sort.model_release.help"));
        return std::nullopt;
    };
    m_sort = new BrowserSortMenu(std::move(sort));

    // The order of this list is the order on screen, from left to right.
    m_row = new CatalogFacetRow({m_library, m_signing, m_train, m_released, m_reset}, m_sort, this);
    stack->addWidget(m_row);

    connect(m_library, &CatalogFacetMenu::chosen, this, [this](const QVariant& tag) {
        // Changes one field in a copy of the current filters, so the other facets keep their
        // values. The tag is the facet's enum value as an int, as refreshFacets() stored it. The
        // handlers below work the same way.
        CatalogFilters filters = m_model.catalogFilters();
        filters.library = CatalogLibraryFacet(tag.toInt());
        m_model.setCatalogFilters(filters);
    });
    connect(m_signing, &CatalogFacetMenu::chosen, this, [this](const QVariant& tag) {
        CatalogFilters filters = m_model.catalogFilters();
        filters.signing = CatalogSigningFacet(tag.toInt());
        m_model.setCatalogFilters(filters);
    });
    connect(m_train, &CatalogFacetMenu::chosen, this, [this](const QVariant& tag) {
        CatalogFilters filters = m_model.catalogFilters();
        // An invalid tag belongs to the entry for any train and clears the filter.
        filters.train = tag.isValid() ? std::optional<qint64>(tag.toLongLong()) : std::nullopt;
        m_model.setCatalogFilters(filters);
    });
    connect(m_released, &CatalogFacetMenu::chosen, this, [this](const QVariant& tag) {
        CatalogFilters filters = m_model.catalogFilters();
        filters.released = CatalogReleaseFacet(tag.toInt());
        m_model.setCatalogFilters(filters);
    });

    // The one path by which model changes reach the bar. A newly shown property that affects the
    // chips, pills or sort menu must be added to these cases, or the bar keeps its old state.
    connect(&m_model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
        switch (property) {
        case PublishedProperty::catalogFilters:
        case PublishedProperty::catalogFacetCounts:
        case PublishedProperty::activeDeviceTypeFilter:
        case PublishedProperty::availableDeviceTypeFilters:
        case PublishedProperty::allFamiliesCount:
        case PublishedProperty::sortOption:
        case PublishedProperty::sortAscending:
        case PublishedProperty::searchText: refresh(); break;
        default: break;
        }
    });
    // The connection reports later changes only, so the first state is read here.
    refresh();
}

void CatalogFilterBar::setTint(const QColor& tint)
{
    m_tint = tint;
    for (CatalogFacetMenu* menu : {m_library, m_signing, m_train, m_released})
        menu->setTint(tint);
    m_sort->setTint(tint);
    // Chips have no separate tint call here; they receive m_tint through setState().
    refreshChips();
}

void CatalogFilterBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Looked up on showing, when the bar sits in its window. Once found, the context is kept, so
    // showing again does not connect twice; while none is found, each showing tries again.
    if (!m_context) {
        m_context = UiContext::of(this);
        if (m_context) {
            connect(m_context, &UiContext::compactChanged, this, &CatalogFilterBar::applyCompact);
            // compactChanged tells of changes only, so the present state is applied by hand.
            applyCompact(m_context->isCompact());
        }
    }
}

void CatalogFilterBar::applyCompact(bool compact)
{
    // The cast holds because the constructor installs a QVBoxLayout on the bar.
    static_cast<QVBoxLayout*>(layout())->setSpacing(compact ? 8 : 12);
}

QList<BrowserFilterChip*> CatalogFilterBar::familyChips() const
{
    // Hidden spare chips stay in m_chips, so they are left out here.
    QList<BrowserFilterChip*> shown;
    for (BrowserFilterChip* chip : m_chips) {
        if (!chip->isHidden())
            shown.append(chip);
    }
    return shown;
}

void CatalogFilterBar::refresh()
{
    refreshChips();
    refreshFacets();
    m_sort->refresh();
    // Must precede relayout(), as the button's visibility decides how much room the row needs.
    m_reset->setVisible(m_model.catalog().hasActiveCatalogFilters() || m_model.activeDeviceTypeFilter().has_value());
    m_row->relayout();
}

// Chips are reused: m_chips grows when needed and never shrinks. Chip 0 stands for all families
// and chip i + 1 for family i. After 5 families there are 6 chips; if 3 families remain, the last
// two are hidden.
void CatalogFilterBar::refreshChips()
{
    const QList<DeviceTypeFilter>& families = m_model.availableDeviceTypeFilters();
    const std::optional<QString>& active = m_model.activeDeviceTypeFilter();
    auto* flow = static_cast<FlowLayout*>(m_chipArea->layout());
    while (m_chips.size() < families.size() + 1) {
        auto* chip = new BrowserFilterChip(QString(), std::nullopt, std::nullopt, false, m_tint, m_chipArea);
        // Read before the append, so it equals the chip's position, which stays valid because no
        // chip is removed. The family behind it may change, so chipClicked() looks that up at
        // click time.
        const int index = int(m_chips.size());
        connect(chip, &QAbstractButton::clicked, this, [this, index] { chipClicked(index); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    m_chips.at(0)->setState(L10n::tr(QStringLiteral("filter.all")), "square.grid.2x2"_sym, m_model.allFamiliesCount(),
                            !active.has_value(), m_tint);
    m_chips.at(0)->setVisible(true);
    for (qsizetype i = 0; i < m_chips.size() - 1; ++i) {
        BrowserFilterChip* chip = m_chips.at(i + 1);
        if (i >= families.size()) {
            chip->setVisible(false);
            continue;
        }
        const DeviceTypeFilter& family = families.at(i);
        chip->setState(family.label, familySymbol(family.symbol), family.count, active == family.id, m_tint);
        chip->setVisible(true);
    }
    flow->invalidate();
}

void CatalogFilterBar::chipClicked(int index)
{
    if (index == 0) {
        m_model.setActiveDeviceTypeFilter(std::nullopt);
        return;
    }
    // A copy, since the setters below may make the model publish changes while this method is
    // still running.
    const QList<DeviceTypeFilter> families = m_model.availableDeviceTypeFilters();
    // An index past the present families has nothing to select and is ignored.
    if (index - 1 >= families.size())
        return;
    const QString id = families.at(index - 1).id;
    // A second click on the active family returns to all of them.
    if (m_model.activeDeviceTypeFilter() == id)
        m_model.setActiveDeviceTypeFilter(std::nullopt);
    else
        m_model.setActiveDeviceTypeFilter(id);
}

// Gives each menu its options with their counts, the current tag and the pill's value. A facet at
// `any` passes no value, so the pill shows its bare title and is not active.
void CatalogFilterBar::refreshFacets()
{
    const CatalogFilters& filters = m_model.catalogFilters();
    const CatalogFacetCounts& counts = m_model.catalogFacetCounts();

    QList<CatalogFacetMenu::Option> library;
    for (CatalogLibraryFacet facet : RawValues::allCases<CatalogLibraryFacet>()) {
        library.append(
            {CatalogFacetTexts::optionText(CatalogLibraryFacets::title(facet), countOf(counts.library, facet)),
             CatalogFacetTexts::librarySymbol(facet), int(facet)});
    }
    // The current value goes in as the same int the options carry, which is how rebuildMenu()
    // finds the entry to check.
    m_library->setOptions(library, int(filters.library));
    m_library->setPill(CatalogFacetTexts::librarySymbol(filters.library),
                       filters.library == CatalogLibraryFacet::any
                           ? std::nullopt
                           : std::optional<QString>(CatalogLibraryFacets::title(filters.library)));

    QList<CatalogFacetMenu::Option> signing;
    for (CatalogSigningFacet facet : RawValues::allCases<CatalogSigningFacet>()) {
        signing.append(
            {CatalogFacetTexts::optionText(CatalogSigningFacets::title(facet), countOf(counts.signing, facet)),
             CatalogFacetTexts::signingSymbol(facet), int(facet)});
    }
    m_signing->setOptions(signing, int(filters.signing), L10n::tr(QStringLiteral("catalog.facet.signing.note")));
    m_signing->setPill(CatalogFacetTexts::signingSymbol(filters.signing),
                       filters.signing == CatalogSigningFacet::any
                           ? std::nullopt
                           : std::optional<QString>(CatalogSigningFacets::title(filters.signing)));

    // The first entry's invalid tag equals the invalid current value given below when no train is
    // chosen, so it is the one checked then.
    QList<CatalogFacetMenu::Option> trains{
        {CatalogFacetTexts::anyTrainItemText(counts.trains), QStringLiteral("number"), QVariant()}};
    for (const CatalogTrainOption& option : counts.trains) {
        trains.append({CatalogFacetTexts::optionText(CatalogFacetTexts::trainItemName(option), option.count), QString(),
                       QVariant(option.major)});
    }
    m_train->setOptions(trains, filters.train ? QVariant(*filters.train) : QVariant());
    // The chosen train is passed along with the counted ones, and the result may be empty, which
    // leaves the pill inactive.
    m_train->setPill(QStringLiteral("number"), CatalogFacetTexts::trainPillValue(counts.trains, filters.train));

    QList<CatalogFacetMenu::Option> released;
    for (CatalogReleaseFacet facet : RawValues::allCases<CatalogReleaseFacet>()) {
        released.append(
            {CatalogFacetTexts::optionText(CatalogReleaseFacets::title(facet), countOf(counts.released, facet)),
             QString(), int(facet)});
    }
    m_released->setOptions(released, int(filters.released));
    m_released->setPill(QStringLiteral("calendar"),
                        filters.released == CatalogReleaseFacet::any
                            ? std::nullopt
                            : std::optional<QString>(CatalogReleaseFacets::title(filters.released)));
}

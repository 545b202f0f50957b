/*
 * Builds the interface settings page from three cards and then puts it into its first state. The
 * add methods create the widgets that refreshPresence and recolourPickerSymbols use without null
 * checks, so those two must run after them. The pickers take their choices from the allCases list
 * of an enum and name their setting by property string. Later, a change of presentationMode runs
 * refreshPresence, which touches nothing but visibility, and a change of environment runs
 * recolourPickerSymbols, which finds each row's symbol by its position in the same allCases order.
 */
#include "SettingsWindow/InterfaceSettingsPage.h"

#include "Settings/AppSettings.h"
#include "Settings/CatalogPresentation.h"
#include "Settings/DockBadgeMode.h"
#include "Settings/InterfaceDensity.h"
#include "Settings/LibraryGrouping.h"
#include "SettingsWindow/AppearancePageParts.h"
#include "SettingsWindow/IconStyleTile.h"
#include "SettingsWindow/SegmentedPicker.h"
#include "SettingsWindow/SettingsCard.h"
#include "SettingsWindow/SettingsControlRow.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "SettingsWindow/SettingsToggleRow.h"
#include "Shell/Kit/ButtonChoiceBinding.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/ToggleSwitch.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Takes a plain C string, which lets the table in addVisibilityCard hold its keys as simple
// pointers. The key is read as Latin-1, so keep keys to ASCII.
QString text(const char* key)
{
    return L10n::tr(QString::fromLatin1(key));
}

// The box has no parent yet, so the caller must place it in a row; until then nothing owns it.
QComboBox* popUp(const QString& title)
{
    auto* comboBox = new QComboBox();
    comboBox->setAccessibleName(title);
    comboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Strong focus means focus by Tab or click but not by the wheel, so scrolling over the box
    // does not move the focus to it.
    comboBox->setFocusPolicy(Qt::StrongFocus);
    return comboBox;
}

// The symbols of the catalogue and library pickers' options, by option.
const SymbolName gridSymbol = "square.grid.2x2"_sym;
const SymbolName listSymbol = "list.bullet"_sym;
const SymbolName deviceSymbol = "square.stack.3d.up"_sym;

SymbolName presentationSymbol(CatalogPresentation presentation)
{
    // Whatever is not grid gets the list symbol, so a further presentation would look like a list
    // until it is handled here.
    return presentation == CatalogPresentation::grid ? gridSymbol : listSymbol;
}

SymbolName groupingSymbol(LibraryGrouping grouping)
{
    // The flat grouping shares the list symbol with the presentation pickers; any other grouping
    // gets the device symbol.
    return grouping == LibraryGrouping::flat ? listSymbol : deviceSymbol;
}

// Serves the catalogue and the library, which offer the same choices and differ in property and
// title. Rows go in by allCases order, which recolourPickerSymbols depends on. Icons are not set
// here.
QComboBox* presentationPicker(AppSettings& settings, const char* property, const QString& title)
{
    QComboBox* comboBox = popUp(title);
    for (CatalogPresentation value : RawValues::allCases<CatalogPresentation>())
        ChoiceBinding::addChoice(comboBox, value, TitleKeys::title(value));
    new ChoiceBinding(comboBox, {&settings, property, title});
    return comboBox;
}

} // namespace

InterfaceSettingsPage::InterfaceSettingsPage(AppSettings& settings, QWidget* parent)
    : SettingsPage(SettingsDestination::interface, parent), m_settings(settings)
{
    addPresenceCard();
    addLayoutCard();
    addVisibilityCard();
    connect(&settings, &AppSettings::presentationModeChanged, this, &InterfaceSettingsPage::refreshPresence);
    // The signal above reports changes only, so the present mode is applied by hand.
    refreshPresence();
    // The three layout pickers were filled without icons; this call gives them their first ones.
    recolourPickerSymbols();
}

void InterfaceSettingsPage::addPresenceCard()
{
    const QString title = text("prefs.presence.title");
    auto* card = new SettingsCard(title, text("prefs.presence.subtitle"));

    m_presence = new SegmentedPicker(title);
    // There is no separate binding object here as there is for the combo boxes: each option is
    // given the setting together with the value it stands for.
    for (AppPresentationMode mode : RawValues::allCases<AppPresentationMode>())
        m_presence->addOption({&m_settings, "presentationMode", title}, mode, TitleKeys::title(mode));
    card->addRow(m_presence);

    m_trayOnlyBanner = new SettingsStatusBanner(text("settings.presentation.menu_bar_only"),
                                                text("settings.presentation.menu_bar_only.warning"),
                                                "exclamationmark.circle"_sym, KitStyle::orange());
    card->addRow(m_trayOnlyBanner);

    m_iconChooser = makeIconChooser();
    card->addRow(m_iconChooser);

    card->addRow(new CardDivider());
    const QString badgeTitle = text("prefs.dockbadge.title");
    m_badge = popUp(badgeTitle);
    for (DockBadgeMode mode : RawValues::allCases<DockBadgeMode>())
        ChoiceBinding::addChoice(m_badge, mode, TitleKeys::title(mode));
    new ChoiceBinding(m_badge, {&m_settings, "dockBadgeMode", badgeTitle});
    // The wrapper makes one card row of the picker and its caption, so the two stay together with
    // a gap of 8.
    m_badgeRow = new QWidget();
    auto* badgeColumn = new QVBoxLayout(m_badgeRow);
    badgeColumn->setContentsMargins(0, 0, 0, 0);
    badgeColumn->setSpacing(8);
    badgeColumn->addWidget(new SettingsControlRow(settingsSymbolLabel(badgeTitle, "app.badge"_sym), m_badge));
    badgeColumn->addWidget(settingsCaptionLabel(text("prefs.dockbadge.detail")));
    card->addRow(m_badgeRow);
    addCard(card);
}

QWidget* InterfaceSettingsPage::makeIconChooser()
{
    auto* chooser = new QWidget();
    auto* outer = new QVBoxLayout(chooser);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);
    // The divider belongs to the chooser, so hiding the chooser takes the line with it and does
    // not leave two dividers in a row on the card.
    outer->addWidget(new CardDivider(chooser));
    auto* column = new QVBoxLayout();
    column->setSpacing(10);
    column->addWidget(settingsSymbolLabel(text("prefs.menubar.icon"), "menubar.rectangle"_sym, chooser));
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(12);
    // A QButtonGroup is not a widget and takes no space; as a child of the chooser it is deleted
    // along with it. Being exclusive, it unchecks the old tile when another is chosen.
    auto* group = new QButtonGroup(chooser);
    group->setExclusive(true);
    for (StatusBarIconStyle style : RawValues::allCases<StatusBarIconStyle>()) {
        auto* tile = new IconStyleTile(m_settings, style, chooser);
        group->addButton(tile);
        // All tiles name the same property, each with its own style as the value to choose.
        ButtonChoiceBinding::bind(tile, {&m_settings, "statusBarIconStyle", text("prefs.menubar.icon")}, style);
        tiles->addWidget(tile);
        m_iconTiles.append(tile);
    }
    // The tiles have a fixed size, so this stretch takes the spare width and keeps them together
    // at the start of the row.
    tiles->addStretch(1);
    column->addLayout(tiles);
    column->addWidget(settingsCaptionLabel(text("prefs.menubar.hint"), chooser));
    outer->addLayout(column);
    return chooser;
}

void InterfaceSettingsPage::addLayoutCard()
{
    auto* card = new SettingsCard(text("prefs.layout.title"));

    const QString densityTitle = text("prefs.layout.density");
    m_density = new SegmentedPicker(densityTitle);
    for (InterfaceDensity density : RawValues::allCases<InterfaceDensity>())
        m_density->addOption({&m_settings, "interfaceDensity", densityTitle}, density, TitleKeys::title(density));
    card->addRow(
        new SettingsControlRow(settingsSymbolLabel(densityTitle, "rectangle.compress.vertical"_sym), m_density));
    card->addRow(new CardDivider());

    const QString catalogTitle = text("prefs.layout.catalog");
    // The catalogue and library pickers write to separate properties, so the two workspaces can be
    // laid out differently.
    m_catalog = presentationPicker(m_settings, "catalogPresentation", catalogTitle);
    card->addRow(new SettingsControlRow(settingsSymbolLabel(catalogTitle, "square.grid.2x2"_sym), m_catalog));

    const QString libraryTitle = text("prefs.layout.library");
    m_library = presentationPicker(m_settings, "libraryPresentation", libraryTitle);
    card->addRow(new SettingsControlRow(settingsSymbolLabel(libraryTitle, "internaldrive"_sym), m_library));

    const QString groupingTitle = text("prefs.layout.grouping");
    m_grouping = popUp(groupingTitle);
    for (LibraryGrouping grouping : RawValues::allCases<LibraryGrouping>())
        ChoiceBinding::addChoice(m_grouping, grouping, LibraryGroupings::title(grouping));
    new ChoiceBinding(m_grouping, {&m_settings, "libraryGrouping", groupingTitle});
    card->addRow(new SettingsControlRow(settingsSymbolLabel(groupingTitle, "square.stack.3d.up"_sym), m_grouping));
    addCard(card);
}

void InterfaceSettingsPage::addVisibilityCard()
{
    struct Row
    {
        const char* title;
        const char* detail;
        SymbolName symbol;
        const char* property;
    };
    // One entry makes one switch: two translation keys, a symbol and the name of the property it
    // is bound to. Another switch needs just another entry whose property exists in AppSettings.
    const Row rows[] = {
        {"prefs.visibility.counts.title", "prefs.visibility.counts.detail", "sidebar.left"_sym, "showSidebarMetrics"},
        {"prefs.visibility.details.title", "prefs.visibility.details.detail", "speedometer"_sym, "showTransferDetails"},
        {"prefs.visibility.completed.title", "prefs.visibility.completed.detail", "checkmark.circle"_sym,
         "showCompletedTransfers"},
    };
    auto* card = new SettingsCard(text("prefs.visibility.title"));
    for (const Row& row : rows) {
        // m_visibility holds the rows made so far, so it is empty for the first one: three rows
        // get two dividers. This relies on the method running once per page.
        if (!m_visibility.isEmpty())
            card->addRow(new CardDivider());
        auto* toggleRow = new SettingsToggleRow(text(row.title), text(row.detail), row.symbol);
        new ToggleBinding(toggleRow->toggle(), {&m_settings, row.property, text(row.title)});
        card->addRow(toggleRow);
        m_visibility.append(toggleRow);
    }
    addCard(card);
}

// The two tests are independent. menuBarOnly shows both the warning and the chooser, dockOnly
// hides both, and any other mode shows the chooser alone.
void InterfaceSettingsPage::refreshPresence()
{
    const AppPresentationMode mode = m_settings.presentationMode();
    m_trayOnlyBanner->setVisible(mode == AppPresentationMode::menuBarOnly);
    m_iconChooser->setVisible(mode != AppPresentationMode::dockOnly);
}

void InterfaceSettingsPage::recolourPickerSymbols()
{
    const QColor color = KitEnvironment::of(this).secondary();
    const QList<CatalogPresentation> presentations = RawValues::allCases<CatalogPresentation>();
    for (QComboBox* picker : {m_catalog, m_library}) {
        // Row i stands for case i, because presentationPicker added the rows in this order. The
        // second bound keeps the lookup inside the list if a picker ever has more rows than the
        // enum has cases; such rows keep the icon they have.
        for (int i = 0; i < picker->count() && i < presentations.size(); ++i)
            picker->setItemIcon(i, SymbolCatalog::icon(presentationSymbol(presentations[i]), color));
    }
    const QList<LibraryGrouping> groupings = RawValues::allCases<LibraryGrouping>();
    for (int i = 0; i < m_grouping->count() && i < groupings.size(); ++i)
        m_grouping->setItemIcon(i, SymbolCatalog::icon(groupingSymbol(groupings[i]), color));
}

void InterfaceSettingsPage::environmentChanged()
{
    // The base class handles the change first, then the icons are made again, since their colour
    // is fixed when they are created.
    SettingsPage::environmentChanged();
    recolourPickerSymbols();
}

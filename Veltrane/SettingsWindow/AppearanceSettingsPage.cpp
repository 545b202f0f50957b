/*
 * Puts the appearance page together from the theme and background cards and a card of application
 * icon tiles. Each icon tile is bound to the selectedAppIcon setting as it is made, so the page
 * needs no slots of its own.
 */
#include "SettingsWindow/AppearanceSettingsPage.h"

#include "Settings/AppSettings.h"
#include "SettingsWindow/AdaptiveGridLayout.h"
#include "SettingsWindow/AppIconChoiceButton.h"
#include "SettingsWindow/AppearanceSettingsCards.h"
#include "SettingsWindow/SettingsCard.h"
#include "Shell/Kit/ButtonChoiceBinding.h"

#include <QButtonGroup>

AppearanceSettingsPage::AppearanceSettingsPage(AppSettings& settings, BackgroundImageStore& images,
                                               WorkspaceLoadGate& loadGate, QWidget* parent)
    : SettingsPage(SettingsDestination::appearance, parent)
{
    m_cards = new AppearanceSettingsCards(settings, images, loadGate);
    addBlock(m_cards);

    const QString title = L10n::tr(QStringLiteral("prefs.appicon.title"));
    auto* card = new SettingsCard(title, L10n::tr(QStringLiteral("prefs.appicon.subtitle")));
    auto* grid = new QWidget();
    // If no tile needs more than 92, a width of 410 holds four columns: 4 × 92 plus 3 × 14.
    auto* layout = new AdaptiveGridLayout(92, 14, grid);
    auto* group = new QButtonGroup(grid);
    group->setExclusive(true);
    // Takes its tiles from the enum's values, in their order.
    for (AppIconVariant variant : RawValues::allCases<AppIconVariant>()) {
        auto* tile = new AppIconChoiceButton(settings, variant, grid);
        group->addButton(tile);
        ButtonChoiceBinding::bind(tile, {&settings, "selectedAppIcon", title}, variant);
        layout->addWidget(tile);
        m_iconTiles.append(tile);
    }
    card->addRow(grid);
    addCard(card);
}

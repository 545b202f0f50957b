/*
 * Shows the current sort key and direction on a pill and offers both in a menu. The values stay
 * with the caller: a choice goes out through a setter, then refresh() reads the getters back and
 * rewrites the pill. The menu is filled anew each time it is about to show, so its check marks
 * follow the caller's values too.
 */
#include "Workspaces/Catalog/BrowserSortMenu.h"

#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"

#include <QActionGroup>
#include <QMenu>

// refresh() already runs here, so the title, selection, ascending and directions functions must be
// set and callable before construction. Only help may be left empty.
BrowserSortMenu::BrowserSortMenu(Inputs inputs, QWidget* parent)
    : CatalogPillButton(parent), m_inputs(std::move(inputs)), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("sort-menu"));
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &BrowserSortMenu::rebuildMenu);
    refresh();
}

QString BrowserSortMenu::directionTitle() const
{
    const bool ascending = m_inputs.ascending();
    for (const SortDirectionOption& option : m_inputs.directions()) {
        if (option.ascending == ascending)
            return option.title;
    }
    return {};
}

void BrowserSortMenu::refresh()
{
    const QString keyTitle = m_inputs.keyTitle(m_inputs.selection());
    const QString direction = directionTitle();
    const QList<Piece> pieces{{keyTitle, KitText::font(12.5, QFont::Medium), Ink::primary},
                              {QStringLiteral("\u00b7"), KitText::font(12.5), Ink::tertiary},
                              {direction, KitText::font(12.5), Ink::secondary}};
    const QString sortLabel = L10n::tr(QStringLiteral("sidebar.sort.label"));
    setContent(QStringLiteral("arrow.up.arrow.down"), pieces, sortLabel);
    // The sort label is the fallback in two cases: no help function was given, or it returned no
    // text.
    const std::optional<QString> help = m_inputs.help ? m_inputs.help() : std::nullopt;
    setToolTip(help.value_or(sortLabel));
    setAccessibleName(sortLabel + QStringLiteral(": ") + keyTitle + QStringLiteral(", ") + direction);
}

// The getters are read again after the setter, because the caller may change the direction along
// with the key.
void BrowserSortMenu::chooseKey(const QString& key)
{
    m_inputs.setSelection(key);
    refresh();
}

void BrowserSortMenu::chooseDirection(bool ascending)
{
    m_inputs.setAscending(ascending);
    refresh();
}

void BrowserSortMenu::rebuildMenu()
{
    // clear() also deletes the actions the menu owns, and with them their connections from the
    // previous showing.
    m_menu->clear();
    m_menu->addSection(L10n::tr(QStringLiteral("sidebar.sort.label")));
    auto* keys = new QActionGroup(m_menu);
    keys->setExclusive(true);
    const QString selected = m_inputs.selection();
    // Each handler captures its own copy of the key, which it needs long after the loop has ended.
    for (const QString& key : std::as_const(m_inputs.keys)) {
        QAction* action = m_menu->addAction(m_inputs.keyTitle(key));
        action->setCheckable(true);
        action->setChecked(key == selected);
        keys->addAction(action);
        connect(action, &QAction::triggered, this, [this, key] { chooseKey(key); });
    }
    m_menu->addSection(L10n::tr(QStringLiteral("browser.sort.direction")));
    auto* directions = new QActionGroup(m_menu);
    directions->setExclusive(true);
    const bool ascending = m_inputs.ascending();
    for (const SortDirectionOption& option : m_inputs.directions()) {
        QAction* action = m_menu->addAction(option.title);
        action->setCheckable(true);
        action->setChecked(option.ascending == ascending);
        directions->addAction(action);
        // Copied out because `option` refers into a temporary list that is gone when the action is
        // triggered.
        const bool value = option.ascending;
        connect(action, &QAction::triggered, this, [this, value] { chooseDirection(value); });
    }
}

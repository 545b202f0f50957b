/*
 * Keeps one facet's options and turns them into menu items only when the menu is about to open.
 * The owner calls setPill() for the button's face and setOptions() for the list; neither calls the
 * other, so both must be given matching values. A click only emits `chosen` with the option's tag
 * and leaves the pill as it was until the owner sets it again.
 */
#include "Workspaces/Catalog/CatalogFacetMenu.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "ViewModel/CatalogFacetTexts.h"

#include <QActionGroup>
#include <QMenu>

CatalogFacetMenu::CatalogFacetMenu(const QString& title, QWidget* parent)
    : CatalogPillButton(parent), m_title(title), m_menu(new QMenu(this))
{
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &CatalogFacetMenu::rebuildMenu);
    setPill({}, std::nullopt);
}

void CatalogFacetMenu::setPill(const QString& symbol, const std::optional<QString>& value)
{
    const QString label = CatalogFacetTexts::pillLabel(m_title, value);
    setContent(symbol, {{label, KitText::font(12.5, value ? QFont::DemiBold : QFont::Medium), Ink::primary}}, label);
    setActive(value.has_value());
}

void CatalogFacetMenu::setOptions(const QList<Option>& options, const QVariant& current,
                                  const std::optional<QString>& note)
{
    m_options = options;
    m_current = current;
    m_note = note;
}

void CatalogFacetMenu::rebuildMenu()
{
    m_menu->clear();
    m_menu->addSection(m_title);
    auto* group = new QActionGroup(m_menu);
    group->setExclusive(true);
    const QColor ink = KitEnvironment::of(this).primary();
    for (const Option& option : std::as_const(m_options)) {
        QAction* action = m_menu->addAction(option.text);
        if (!option.symbol.isEmpty())
            action->setIcon(QIcon(SymbolCatalog::pixmap(option.symbol, ink, 16, devicePixelRatioF())));
        action->setCheckable(true);
        // A current value that matches no tag leaves every item unchecked.
        action->setChecked(option.tag == m_current);
        group->addAction(action);
        // The action keeps its own copy, because setOptions() can replace the list that `option`
        // refers to before the click comes.
        const QVariant tag = option.tag;
        connect(action, &QAction::triggered, this, [this, tag] { Q_EMIT chosen(tag); });
    }
    if (m_note) {
        m_menu->addSeparator();
        m_menu->addAction(*m_note)->setEnabled(false);
    }
}

/*
 * Builds one checkable button per presentation in an exclusive group, with the enum's integer
 * value as the button's id. That id turns a click into the value sent by chosen, and lets
 * setPresentation() find the button to check. A click checks its segment at once, but
 * m_presentation changes only when setPresentation() is called.
 */
#include "Shell/Kit/BrowserPresentationPicker.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

BrowserPresentationPicker::BrowserPresentationPicker(CatalogPresentation presentation, QWidget* parent)
    : QWidget(parent), m_presentation(presentation), m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const struct
    {
        CatalogPresentation value;
        SymbolName symbol;
    } cases[] = {{CatalogPresentation::grid, "square.grid.2x2"_sym}, {CatalogPresentation::list, "list.bullet"_sym}};
    for (const auto& entry : cases) {
        auto* segment = new QToolButton(this);
        segment->setCheckable(true);
        segment->setAutoRaise(true);
        // Kept on the button so that environmentChanged() can draw the icon again in another ink.
        segment->setProperty("veltraneSymbol", entry.symbol.toString());
        segment->setToolTip(TitleKeys::title(entry.value));
        segment->setAccessibleName(TitleKeys::title(entry.value));
        m_group->addButton(segment, int(entry.value));
        m_segments.append(segment);
        row->addWidget(segment);
    }
    m_group->setExclusive(true);
    setToolTip(L10n::tr(QStringLiteral("browser.presentation.label")));
    setAccessibleName(toolTip());
    setPresentation(presentation);
    environmentChanged();
    // idClicked comes from clicks, not from setChecked(), so setPresentation() does not emit
    // chosen and a caller may call it from its handler without a loop.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT chosen(CatalogPresentation(id)); });
}

void BrowserPresentationPicker::setPresentation(CatalogPresentation presentation)
{
    m_presentation = presentation;
    if (QAbstractButton* button = m_group->button(int(presentation)))
        button->setChecked(true);
}

void BrowserPresentationPicker::environmentChanged()
{
    const QColor ink = KitEnvironment::of(this).primary();
    for (QToolButton* segment : m_segments) {
        QIcon icon;
        // With two sizes in the icon, QIcon can use the larger pixmap on dense screens instead of
        // scaling up the small one.
        for (int side : {16, 32})
            icon.addPixmap(SymbolCatalog::pixmap(segment->property("veltraneSymbol").toString(), ink, side));
        segment->setIcon(icon);
    }
}

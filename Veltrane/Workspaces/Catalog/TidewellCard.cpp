/*
 * Lays out a tile beside a column of name, message and button, with the tint going to the tile
 * alone and the text colours coming from the environment.
 */
#include "Workspaces/Catalog/TidewellCard.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/Catalog/CompanionSymbolTile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TidewellCard::TidewellCard(CompanionAccess companion, const QColor& tint, QWidget* parent) : PremiumSurface(14, parent)
{
    setObjectName(QStringLiteral("tidewell-card"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(16);
    // A symbol of 24 on a tile of 48 with corners of 12, filled at 10 percent opacity.
    m_tile = new CompanionSymbolTile("macbook.and.iphone"_sym, 24, 48, 12, 0.10, this);
    m_tile->setTint(tint);
    row->addWidget(m_tile, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    // The product's name, never translated.
    m_name = KitText::label(QStringLiteral("Tidewell"), KitText::font(13, QFont::DemiBold), this);
    column->addWidget(m_name);
    m_message = KitText::label(L10n::tr(QStringLiteral("companion.card.message")),
                               KitText::font(KitStyle::calloutPointSize), this);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    column->addSpacing(4);
    // No file and not prominent: the button opens the companion without a firmware to hand over
    // and keeps the plain look.
    m_button = new OpenInTidewellButton(companion, std::nullopt, false, this);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    column->addStretch(1);
    row->addLayout(column, 1);
    // Runs last because it uses both labels and the button, whose pointers are not set before
    // this.
    environmentChanged();
}

void TidewellCard::setTint(const QColor& tint)
{
    m_tile->setTint(tint);
}

void TidewellCard::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_name, environment.primary());
    KitText::setColor(m_message, environment.secondary());
    m_button->environmentChanged();
    update();
}

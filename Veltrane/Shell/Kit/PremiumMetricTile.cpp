/*
 * Stacks a caption row, a large value and an optional detail on a card surface. The texts and the
 * symbol's tint are fixed at construction, while the text colours come from the environment and
 * are applied again by environmentChanged. The constructor makes the first such call itself, once
 * the labels exist.
 */
#include "Shell/Kit/PremiumMetricTile.h"

#include "Shell/Kit/FittedText.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PremiumMetricTile::PremiumMetricTile(const QString& title, const QString& value, SymbolName symbol, const QColor& tint,
                                     const std::optional<QString>& detail, QWidget* parent)
    : PremiumSurface(KitStyle::tileRadius, parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(KitStyle::tilePadding, KitStyle::tilePadding, KitStyle::tilePadding,
                               KitStyle::tilePadding);
    column->setSpacing(KitStyle::tileSpacing);
    auto* header = new QHBoxLayout();
    header->setSpacing(KitStyle::tileHeaderSpacing);
    // Shared by the title and the symbol's size: the symbol is as tall as one line of this font,
    // so both stay matched if the caption size changes.
    const QFont caption = KitText::font(KitStyle::captionPointSize, QFont::Medium);
    auto* icon = new QLabel(this);
    // Drawn once in the caller's tint, which is no environment colour, so environmentChanged
    // leaves it alone.
    icon->setPixmap(SymbolCatalog::pixmap(symbol, tint, QFontMetrics(caption).height(), devicePixelRatioF()));
    header->addWidget(icon);
    m_title = KitText::label(title, caption, this);
    header->addWidget(m_title);
    header->addStretch(1);
    column->addLayout(header);
    m_value = new FittedTextLabel(value, KitText::font(KitStyle::tileValuePointSize, QFont::DemiBold),
                                  KitStyle::tileValueMinimumScale, this);
    column->addWidget(m_value);
    // Without a detail no label is made, and m_detail stays null.
    if (detail) {
        m_detail = KitText::label(*detail, KitText::font(KitStyle::captionPointSize), this);
        m_detail->setWordWrap(true);
        column->addWidget(m_detail);
    }
    // Takes up spare height, so the content stays at the top when the tile is stretched.
    column->addStretch(1);
    setMinimumHeight(KitStyle::tileMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Joins the parts with spaces: "Active", "3" and "2 paused" give "Active 3 2 paused".
    setAccessibleName(title + QLatin1Char(' ') + value + (detail ? QLatin1Char(' ') + *detail : QString()));
    environmentChanged();
}

void PremiumMetricTile::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_title, environment.secondary());
    m_value->setColor(environment.primary());
    if (m_detail)
        KitText::setColor(m_detail, environment.secondary());
}

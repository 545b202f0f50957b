/*
 * Shows a symbol and a title in one tint over a faint rounded fill of that tint. The labels are
 * child widgets and the fill is painted behind them. All colours derive from the tint given at
 * construction, so the badge takes no part in environment changes.
 */
#include "Shell/Kit/PremiumStatusBadge.h"

#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

PremiumStatusBadge::PremiumStatusBadge(const QString& title, SymbolName symbol, const QColor& tint,
                                       const std::optional<QString>& detail, QWidget* parent)
    : QWidget(parent), m_tint(tint)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(KitStyle::badgePaddingX, KitStyle::badgePaddingY, KitStyle::badgePaddingX,
                            KitStyle::badgePaddingY);
    row->setSpacing(4);
    const QFont font = KitText::font(KitStyle::captionPointSize, QFont::DemiBold);
    // The symbol's side is the line height of the title's font, which keeps the two level.
    const int side = QFontMetrics(font).height();
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolCatalog::pixmap(symbol, tint, side, devicePixelRatioF()));
    row->addWidget(icon);
    m_title = KitText::label(title, font, this);
    KitText::setColor(m_title, tint);
    row->addWidget(m_title);
    setAccessibleName(accessibleLabel(title, detail));
    setToolTip(helpText(title, detail));
    // Fixed in both directions: a layout with spare room leaves the badge at the size its contents
    // ask for.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString PremiumStatusBadge::accessibleLabel(const QString& title, const std::optional<QString>& detail)
{
    // "Failed" with the detail "Disk full" gives "Failed. Disk full"; the full stop separates the
    // two when spoken.
    return detail ? title + QStringLiteral(". ") + *detail : title;
}

QString PremiumStatusBadge::helpText(const QString& title, const std::optional<QString>& detail)
{
    return detail.value_or(title);
}

// Qt paints a widget before its children, so the fill ends up beneath the symbol and the title.
void PremiumStatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), KitStyle::badgeRadius, KitStyle::badgeRadius);
    painter.fillPath(shape, withOpacity(m_tint, KitStyle::badgeFillOpacity));
}

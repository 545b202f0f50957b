/*
 * Paints a symbol centred on a faint rounded square, both in the one colour that setTint() stores
 * and repaints with.
 */
#include "Workspaces/Catalog/CompanionSymbolTile.h"

#include "Shell/Kit/SymbolCatalog.h"

#include <QPainter>
#include <QPainterPath>

CompanionSymbolTile::CompanionSymbolTile(SymbolName symbol, int side, int frame, double cornerRadius,
                                         double fillOpacity, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_side(side), m_cornerRadius(cornerRadius), m_fillOpacity(fillOpacity)
{
    setFixedSize(frame, frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

void CompanionSymbolTile::setTint(const QColor& tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    update();
}

void CompanionSymbolTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_tint;
    // The opacity goes on a copy, so the symbol below is still drawn with the tint as it was
    // given.
    fill.setAlphaF(float(m_fillOpacity));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(shape, fill);
    const QPixmap symbol = SymbolCatalog::pixmap(m_symbol, m_tint, m_side, devicePixelRatioF());
    // Centres the symbol by halving what the frame leaves over: a side of 24 in a frame of 48
    // starts at 12, 12.
    const QRectF target((width() - m_side) / 2.0, (height() - m_side) / 2.0, m_side, m_side);
    painter.drawPixmap(target, symbol, QRectF(symbol.rect()));
}

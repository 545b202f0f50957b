/*
 * Paints a symbol over a faint rounded square of the same colour; the setters store a new value
 * and ask for a repaint, and paintEvent() reads both values afresh.
 */
#include "Workspaces/PlanSymbolTile.h"

#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QPainter>
#include <QPainterPath>

PlanSymbolTile::PlanSymbolTile(const QString& symbol, const QColor& tint, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_tint(tint)
{
    setFixedSize(side, side);
    setAccessibleName(QString());
    // Clicks go through to the widget beneath, so the tile doesn't block its parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void PlanSymbolTile::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void PlanSymbolTile::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void PlanSymbolTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, withOpacity(m_tint, fillOpacity));
    const QPixmap image = SymbolCatalog::pixmap(QStringView(m_symbol), m_tint, symbolSide, devicePixelRatioF());
    // (40 - 17) / 2 is 11.5, and dividing by 2.0 keeps the half that integer division would lose.
    painter.drawPixmap(QPointF((side - symbolSide) / 2.0, (side - symbolSide) / 2.0), image);
}

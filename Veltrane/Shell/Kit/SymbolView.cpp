/*
 * Shows one catalogue symbol, centred in a fixed frame, as pure decoration: it takes no mouse
 * events, focus or accessible name.
 */
#include "Shell/Kit/SymbolView.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QPainter>

SymbolView::SymbolView(SymbolName symbol, int side, QSize frame, std::optional<QColor> tint, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_side(side), m_tint(std::move(tint))
{
    setFixedSize(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

void SymbolView::setSymbol(SymbolName symbol, std::optional<QColor> tint)
{
    m_symbol = symbol;
    m_tint = std::move(tint);
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    // Without a tint the colour is read at each paint, so it follows the environment.
    const QColor color = m_tint.value_or(KitEnvironment::of(this).secondary());
    const QPixmap pixmap = SymbolCatalog::pixmap(m_symbol, color, m_side, devicePixelRatioF());
    QPainter painter(this);
    // A side of 16 in a frame of 24 starts at 4; a symbol larger than its frame gets a negative
    // offset and is clipped evenly.
    painter.drawPixmap(QPointF((width() - m_side) / 2.0, (height() - m_side) / 2.0), pixmap);
}

/*
 * Draws a capsule button by itself and leaves the base class only the menu, focus and click
 * handling. setContent() stores the symbol, pieces and label, and asks for a new layout;
 * setActive() and setTint() only repaint. sizeHint() and pieceRects() add up the same constants
 * and text widths, so they have to change together. Painting and paintedTexts() both take their
 * places from pieceRects(), so the reported texts lie where they are drawn.
 */
#include "Workspaces/Catalog/CatalogPillButton.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

// From left to right: inset, symbol, spacing, each piece followed by a spacing, chevron, inset.
// With a symbol and pieces 40 and 20 wide, the width is 22 + 8 + 18 + 46 + 26 = 120; the pieces
// start at 29 and 75, and the chevron at 101.
constexpr int pillInset = 11;
constexpr int pillSpacing = 6;
constexpr int pillSymbolSide = 12;
constexpr int pillChevronSide = 8;
constexpr int pillMinimumHeight = 28;

} // namespace

CatalogPillButton::CatalogPillButton(QWidget* parent) : QToolButton(parent)
{
    // Repaints the pill when the pointer enters or leaves, which the fill in paintEvent() depends
    // on.
    setAttribute(Qt::WA_Hover);
    setPopupMode(QToolButton::InstantPopup);
    setFocusPolicy(Qt::StrongFocus);
    // Layouts keep the pill at its size hint, so the pieces have the width they were measured for.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAutoRaise(true);
}

void CatalogPillButton::setContent(const QString& symbol, const QList<Piece>& pieces, const QString& label)
{
    // Sizes are compared first, so the loop can index both lists by the same i.
    const auto samePieces = [&] {
        if (pieces.size() != m_pieces.size())
            return false;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (pieces.at(i).text != m_pieces.at(i).text || pieces.at(i).font != m_pieces.at(i).font
                || pieces.at(i).ink != m_pieces.at(i).ink)
                return false;
        }
        return true;
    };
    if (symbol == m_symbol && label == m_label && samePieces())
        return; // nothing to show anew: no relayout, no repaint
    m_symbol = symbol;
    m_pieces = pieces;
    m_label = label;
    setToolTip(label);
    // The text is painted (and reported) by the pill itself; the button keeps none.
    setAccessibleName(label);
    // The size hint depends on the symbol and the pieces, so the layout has to ask for it again; a
    // repaint alone would draw into the old width.
    updateGeometry();
    update();
}

void CatalogPillButton::setActive(bool active)
{
    // The state changes colours only, so a repaint is enough and the size stays.
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void CatalogPillButton::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

QList<QRect> CatalogPillButton::pieceRects() const
{
    QList<QRect> rects;
    // Without a symbol both its side and the spacing after it fall away, and the text starts at
    // the inset. sizeHint() makes the same choice.
    int x = pillInset + (m_symbol.isEmpty() ? 0 : pillSymbolSide + pillSpacing);
    for (const Piece& piece : m_pieces) {
        const int width = KitText::neededWidth(piece.text, piece.font);
        const int height = QFontMetrics(piece.font).height();
        rects.append(QRect(x, (this->height() - height) / 2, width, height));
        x += width + pillSpacing;
    }
    return rects;
}

QSize CatalogPillButton::sizeHint() const
{
    int width = 2 * pillInset + pillChevronSide + (m_symbol.isEmpty() ? 0 : pillSymbolSide + pillSpacing);
    int height = pillMinimumHeight;
    for (const Piece& piece : m_pieces) {
        // Every piece brings one spacing with it; the last one separates the text from the
        // chevron.
        width += KitText::neededWidth(piece.text, piece.font) + pillSpacing;
        // Leaves 4 above and below the tallest font: a height of 24 gives 32, while 16 gives 24
        // and the minimum of 28 holds.
        height = std::max(height, QFontMetrics(piece.font).height() + 8);
    }
    return {width, height};
}

QList<PaintedText> CatalogPillButton::paintedTexts() const
{
    QList<PaintedText> texts;
    const QList<QRect> rects = pieceRects();
    for (qsizetype i = 0; i < m_pieces.size(); ++i)
        texts.append({m_pieces.at(i).text, rects.at(i), rects.at(i).size()});
    return texts;
}

void CatalogPillButton::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    const bool dark = environment.isDark();
    const QColor primary = environment.primary();
    // Keyboard focus brightens the fill just as the pointer does.
    const bool hovered = underMouse() || hasFocus();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the border, 1 wide, on whole pixels and inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    QColor fill;
    QColor border;
    if (m_active) {
        fill = withOpacity(m_tint, dark ? 0.2 : 0.12);
        border = withOpacity(m_tint, 0.45);
    } else {
        fill = withOpacity(primary, hovered ? (dark ? 0.12 : 0.085) : (dark ? 0.065 : 0.045));
        border = withOpacity(primary, dark ? 0.09 : 0.07);
    }
    // Comes after both cases, so focus shows on an active and on an inactive pill alike.
    if (hasFocus())
        border = withOpacity(m_tint, 0.8);
    painter.fillPath(capsule, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(capsule);

    const QColor ink = m_active ? m_tint : primary;
    const qreal ratio = devicePixelRatioF();
    if (!m_symbol.isEmpty()) {
        painter.drawPixmap(QRect(pillInset, (height() - pillSymbolSide) / 2, pillSymbolSide, pillSymbolSide),
                           SymbolCatalog::pixmap(m_symbol, ink, pillSymbolSide, ratio));
    }
    const QList<QRect> rects = pieceRects();
    for (qsizetype i = 0; i < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces.at(i);
        painter.setFont(piece.font);
        // Only primary pieces take the tint of an active pill; secondary and tertiary ones keep
        // their neutral colours.
        painter.setPen(piece.ink == Ink::primary         ? ink
                           : piece.ink == Ink::secondary ? environment.secondary()
                                                         : environment.tertiary());
        painter.drawText(rects.at(i), Qt::AlignLeft | Qt::AlignVCenter, piece.text);
    }
    const int chevronX = width() - pillInset - pillChevronSide;
    // Set after the symbol and the texts are drawn, so only the chevron is faded.
    painter.setOpacity(0.7);
    painter.drawPixmap(QRect(chevronX, (height() - pillChevronSide) / 2, pillChevronSide, pillChevronSide),
                       SymbolCatalog::pixmap(QStringLiteral("chevron.down"), ink, pillChevronSide, ratio));
}

void CatalogPillButton::keyPressEvent(QKeyEvent* event)
{
    // QToolButton would treat Space as a press; here the keys open the menu directly and go no
    // further. showMenu() returns once the menu has closed, and does nothing without one.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        showMenu();
        return;
    }
    QToolButton::keyPressEvent(event);
}

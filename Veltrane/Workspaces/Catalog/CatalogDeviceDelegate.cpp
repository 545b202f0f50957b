/*
 * Draws each catalogue device straight onto the view's painter and turns left-button releases into
 * signals. Painting and click handling both get their rectangles from layoutFor, so a click lands
 * on what was drawn there as long as the view hands both the same cell. The setters store the
 * presentation, tint and measures that sizing, layout and painting read; none of them asks for a
 * repaint or a new layout, so that is left to the caller. Symbols and card surfaces are kept in
 * the application-wide QPixmapCache, shaped texts in the delegate's own cache.
 */
#include "Workspaces/Catalog/CatalogDeviceDelegate.h"

#include "Model/DeviceClassification.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace {


// Drawing a symbol renders its SVG; a screen of cards draws a few dozen of the same few,
// so each (name, colour, size) is drawn once and kept.
QPixmap cachedSymbol(const QString& name, const QColor& color, int side, qreal ratio)
{
    // The key holds all four inputs, and rgba() includes the alpha, so one symbol at two opacities
    // gets two entries. An input left out here would bring back a pixmap of the wrong look.
    const QString key = QStringLiteral("catalog-symbol:%1:%2:%3:%4").arg(name).arg(color.rgba()).arg(side).arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = SymbolCatalog::pixmap(name, color, side, ratio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

// A card's rounded surface with its border: every card of a grid has the same size and one of
// two looks, so each is rasterised once and then only copied.
QPixmap cardSurface(QSize size, const QColor& fill, const QColor& border, qreal ratio)
{
    const QString key = QStringLiteral("catalog-card:%1x%2:%3:%4:%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(fill.rgba())
                            .arg(border.rgba())
                            .arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Allocated in device pixels but painted in logical ones: a 270 by 250 card at a ratio of 2
    // takes 540 by 500 pixels. It starts transparent so that the corners outside the rounded shape
    // let the view's background through.
    pixmap = QPixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset puts the middle of the 1-wide border half a pixel inside the edge, so the stroke
    // covers 0 to 1 and is not cut by the pixmap's bounds.
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void drawSymbol(QPainter* painter, const QString& name, const QRect& frame, int side, const QColor& color, qreal ratio)
{
    const QPixmap pixmap = cachedSymbol(name, color, side, ratio);
    const QRect target(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    painter->drawPixmap(target, pixmap);
}

} // namespace

CatalogDeviceDelegate::CatalogDeviceDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// A wrapping text keeps its full wording and is broken at the rectangle's width; a single line is
// elided to that width first. The cache owns the result and evicts entries once it is full, so the
// reference holds only until the next call: paint finishes with one text before it asks for
// another.
const QStaticText& CatalogDeviceDelegate::shapedText(const CatalogCellLayout::Text& text) const
{
    const bool wraps = text.flags & Qt::TextWordWrap;
    // Height and ink stay out of the key because they do not change the shaping: paint applies
    // them through the position, the clip and the pen. The w or l keeps the wrapped and the elided
    // form of one text apart.
    const QString key =
        text.font.key() + QChar(0x1f) + QString::number(text.rect.width()) + (wraps ? u'w' : u'l') + text.text;
    if (QStaticText* found = m_shapedTexts.object(key))
        return *found;
    auto* shaped = new QStaticText(
        wraps ? text.text : QFontMetrics(text.font).elidedText(text.text, Qt::ElideRight, text.rect.width()));
    // Left to detect the format itself, QStaticText could read a text that looks like markup as
    // rich text.
    shaped->setTextFormat(Qt::PlainText);
    if (wraps)
        shaped->setTextWidth(text.rect.width());
    shaped->setPerformanceHint(QStaticText::AggressiveCaching);
    // Fixes the layout for this font now, because paint reads size() for the vertical position
    // before it draws.
    shaped->prepare(QTransform(), text.font);
    m_shapedTexts.insert(key, shaped);
    return *shaped;
}

void CatalogDeviceDelegate::setGrid(int columns, int cardWidth, QSize cell)
{
    // At least one column keeps the upper bound in cardRect's clamp, m_columns - 1, from falling
    // below 0, where std::clamp is undefined.
    m_columns = std::max(1, columns);
    m_cardWidth = cardWidth;
    m_cell = cell;
}

QRect CatalogDeviceDelegate::cardRect(const QRect& cell) const
{
    // Adding half a cell rounds to the nearest column: with three columns and the default cell
    // width of 284, a cell at x 570 gives (570 + 142) / 284 = 2. The card then starts at 2 * (270
    // + 14) = 568, placed by its column number and not by the cell's own x. A cell width of 0
    // falls back to column 0 instead of dividing by it.
    const int column =
        m_cell.width() > 0 ? std::clamp((cell.x() + m_cell.width() / 2) / m_cell.width(), 0, m_columns - 1) : 0;
    const int x = column * (m_cardWidth + CatalogCellLayout::gridSpacing);
    return QRect(x, cell.y(), m_cardWidth, m_cell.height() - CatalogCellLayout::gridSpacing);
}

CatalogCellLayout CatalogDeviceDelegate::layoutFor(const QRect& cell, const CatalogDeviceItem& item) const
{
    if (m_presentation == Presentation::grid)
        return CatalogCellLayout::card(cardRect(cell), item, m_rowPadding);
    return CatalogCellLayout::row(cell, item, m_rowPadding, m_compact);
}

// The index plays no part, so all devices share one size at a given setting. The grid's size
// includes the gap that cardRect takes off again.
QSize CatalogDeviceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    if (m_presentation == Presentation::grid)
        return m_cell;
    return QSize(option.rect.width(), CatalogCellLayout::rowHeight(m_rowPadding, m_compact));
}

void CatalogDeviceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view has to sit directly on a CatalogDeviceModel: with a proxy in between, the cast
    // gives null and nothing is painted.
    const auto* model = qobject_cast<const CatalogDeviceModel*>(index.model());
    if (!model)
        return;
    const CatalogDeviceItem& item = model->item(index.row());
    const KitEnvironment environment = KitEnvironment::of(option.widget);
    const bool dark = environment.isDark();
    const QColor primary = environment.primary();
    const QColor secondary = environment.secondary();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const CatalogCellLayout layout = layoutFor(option.rect, item);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_presentation == Presentation::grid) {
        const QColor fill =
            item.selected ? withOpacity(m_tint, 0.07) : withOpacity(KitStyle::controlBackground(dark), 0.75);
        const QColor border = item.selected ? withOpacity(m_tint, 0.55) : withOpacity(primary, 0.08);
        painter->drawPixmap(layout.surface.topLeft(), cardSurface(layout.surface.size(), fill, border, ratio));
    } else {
        if (item.selected)
            painter->fillRect(option.rect, withOpacity(m_tint, 0.065));
        painter->setPen(QPen(withOpacity(primary, 0.1), 1));
        // bottom() is the last pixel line inside the row, so the divider belongs to its own row:
        // one at y 100 with a height of 44 draws it at 143.
        const int y = option.rect.bottom();
        painter->drawLine(option.rect.left() + (m_compact ? 16 : m_dividerInset), y, option.rect.right(), y);
    }

    // The keyboard's current device.
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
        // A pen of 2 on an inset of 1.5 covers 0.5 to 2.5 inside the surface, so the ring stays
        // within the cell and leaves nothing behind when the focus moves on.
        painter->setPen(QPen(withOpacity(m_tint, 0.9), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(layout.surface).adjusted(1.5, 1.5, -1.5, -1.5), 11, 11);
    }

    // Selection mark and device symbol.
    const QColor markColor =
        item.selected ? m_tint : withOpacity(secondary, m_presentation == Presentation::grid ? 0.45 : 0.4);
    drawSymbol(painter, item.selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
               layout.selectMark, m_presentation == Presentation::grid ? 20 : 17, markColor, ratio);
    if (!layout.symbol.isEmpty()) {
        drawSymbol(painter, DeviceClassification::deviceSymbolName(item.device.identifier), layout.symbol,
                   m_presentation == Presentation::grid ? 29 : 23,
                   m_presentation == Presentation::grid ? primary : secondary, ratio);
    }

    // Texts.
    for (const CatalogCellLayout::Text& text : layout.texts) {
        // The painter's font has to be the one the text was prepared with, or drawStaticText lays
        // it out again.
        painter->setFont(text.font);
        painter->setPen(text.ink == CatalogCellLayout::Ink::secondary    ? secondary
                            : text.ink == CatalogCellLayout::Ink::tinted ? m_tint
                                                                         : primary);
        const QStaticText& shaped = shapedText(text);
        const qreal height = shaped.size().height();
        // A text not aligned to the top is centred by its shaped height: 16 high in a rectangle of
        // 20 starts 2 below the top.
        const qreal y =
            (text.flags & Qt::AlignTop) ? text.rect.top() : text.rect.top() + (text.rect.height() - height) / 2;
        // Saved and restored for each text, because the clips intersect: without it the second
        // text would be cut to the first one's rectangle as well. The clip also cuts a wrapped
        // text that is taller than its room.
        painter->save();
        painter->setClipRect(text.rect, Qt::IntersectClip);
        painter->drawStaticText(QPointF(text.rect.left(), y), shaped);
        painter->restore();
    }
    drawSymbol(painter, item.rowState.status.symbolName(), layout.stateIcon, 12,
               catalogStatusColor(item.rowState.status.tint(), environment), ratio);

    // The split download control.
    const bool active = item.hasActiveDownload();
    // Dimmed under the same condition that makes editorEvent ignore both halves.
    const QColor ink = active ? withOpacity(secondary, 0.6) : primary;
    QPainterPath control;
    control.addRoundedRect(QRectF(layout.control), 7, 7);
    painter->fillPath(control, withOpacity(primary, 0.05));
    drawSymbol(painter, QStringLiteral("arrow.down"), layout.downloadHalf, 14, ink, ratio);
    painter->setPen(QPen(withOpacity(primary, 0.15), 1));
    // right() is the last column inside the half, so a half from 0 with a width of 32 ends at 31
    // and the divider stands at 32.
    const int dividerX = layout.downloadHalf.right() + 1;
    painter->drawLine(dividerX, layout.control.center().y() - 7, dividerX, layout.control.center().y() + 7);
    drawSymbol(painter, QStringLiteral("chevron.down"), layout.chooserHalf, 10, ink, ratio);
    painter->restore();
}

bool CatalogDeviceDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index)
{
    const auto* devices = qobject_cast<const CatalogDeviceModel*>(model);
    if (!devices || !index.isValid())
        return false;
    // A left press is only claimed here; the action waits for the release. Other buttons are left
    // to the view.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const CatalogDeviceItem& item = devices->item(index.row());
    const CatalogCellLayout layout = layoutFor(option.rect, item);
    const QPoint at = mouse->position().toPoint();
    const QString identifier = item.device.identifier;
    // The first rectangle that holds the point wins. A click on a half of the control during an
    // active download emits nothing but still ends here, so it cannot fall through to the name,
    // and it counts as handled like any other left release.
    if (layout.selectMark.contains(at)) {
        Q_EMIT selectClicked(identifier, mouse->modifiers().testFlag(Qt::ShiftModifier));
    } else if (layout.downloadHalf.contains(at)) {
        if (!item.hasActiveDownload())
            Q_EMIT downloadRequested(identifier);
    } else if (layout.chooserHalf.contains(at)) {
        if (!item.hasActiveDownload())
            Q_EMIT chooserRequested(identifier, layout.chooserHalf);
    } else if (layout.nameButton.contains(at)) {
        Q_EMIT inspectorRequested(identifier);
    }
    return true;
}

QColor catalogStatusColor(CatalogRowState::Status::Tint tint, const KitEnvironment& environment)
{
    using Tint = CatalogRowState::Status::Tint;
    // There is no default case, so a compiler that checks enum switches can point out a tint added
    // later; secondary leaves the switch for the return below.
    switch (tint) {
    case Tint::green: return KitStyle::green();
    case Tint::orange: return KitStyle::orange();
    case Tint::blue: return KitStyle::blue();
    case Tint::red: return KitStyle::red();
    case Tint::yellow: return QColor(255, 204, 0);
    case Tint::mint: return KitStyle::mint();
    case Tint::secondary: break;
    }
    return environment.secondary();
}

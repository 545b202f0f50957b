/*
 * Draws the library's items and answers clicks, tool tips, menus and keyboard moves on them
 * without a widget per file. The view works out the card, row and header widths from its viewport
 * and stores them in the delegate, whose size hints then drive the list layout. Painting, clicks
 * and tool tips each rebuild an item's cell with layoutFor from the same rectangle, so what is
 * drawn and what can be hit agree. After a layout the view measures its contents and reports that
 * height as its size hint, and the surrounding scroll area does the scrolling. Widths must
 * therefore be set before items are laid out, and the height is read only afterwards.
 */
#include "Workspaces/Library/LibraryView.h"

#include "Shell/Kit/BrowserCellStyle.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/Library/LibraryModel.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QColor libraryInk(LibraryCellLayout::Ink ink, const KitEnvironment& environment)
{
    // There is no default label, so a compiler that checks switches can point out an ink added
    // later. The return after the switch serves values outside the enumerators.
    switch (ink) {
    case LibraryCellLayout::Ink::primary: return environment.primary();
    case LibraryCellLayout::Ink::secondary: return environment.secondary();
    case LibraryCellLayout::Ink::tertiary: return environment.tertiary();
    case LibraryCellLayout::Ink::orange: return KitStyle::orange();
    }
    return environment.primary();
}

// Centres a square symbol of `side` logical pixels in the rectangle and does not scale it to fit.
void drawLibrarySymbol(QPainter* painter, const SymbolName& symbol, const QRect& rect, int side, const QColor& color,
                       qreal ratio)
{
    const QPixmap pixmap = SymbolCatalog::pixmap(symbol, color, side, ratio);
    // QRect::center() rounds down for even sizes, which the added 1 makes up for. In a tile 40
    // wide at 0 the centre is 19, so a symbol of 22 starts at 19 - 11 + 1 = 9 and leaves 9 pixels
    // on both sides.
    const QPoint at(rect.center().x() - side / 2 + 1, rect.center().y() - side / 2 + 1);
    painter->drawPixmap(QRect(at, QSize(side, side)), pixmap);
}

// The cell's surface (fill and outline). Every card, row or header of one size shares it,
// so it is drawn once per size, radius and colours and then copied (a rounded outline
// stroked with antialiasing is the dearest part of a card).
void drawLibrarySurface(QPainter* painter, const BrowserCellStyle& style, const QRect& surface, double radius,
                        qreal ratio)
{
    // A painter cannot be opened on a pixmap without size, so an empty rectangle ends here.
    if (surface.isEmpty())
        return;
    // QPixmapCache is shared by the whole application, hence the prefix. Whatever changes the
    // pixels must be in the key, or a cell would be given a surface drawn for other colours or
    // another screen.
    const QString key = QStringLiteral("library-surface:%1x%2:%3:%4:%5:%6:%7")
                            .arg(surface.width())
                            .arg(surface.height())
                            .arg(radius)
                            .arg(style.fill.rgba())
                            .arg(style.outline.rgba())
                            .arg(style.outlineWidth)
                            .arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        // The pixmap holds physical pixels: a surface of 300 x 100 at ratio 1.5 takes 450 x 150.
        // Setting the ratio on it lets the painting below and the final copy keep using logical
        // sizes.
        pixmap = QPixmap((QSizeF(surface.size()) * ratio).toSize());
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter cached(&pixmap);
        // An outline is stroked centred on its path. The half pixel inset keeps an outline of
        // width 1 inside the pixmap, where it would otherwise lose its outer half.
        style.paint(cached, QRectF(QPointF(0, 0), QSizeF(surface.size())).adjusted(0.5, 0.5, -0.5, -0.5), radius);
        // The painter has to let go of the pixmap before the cache takes a copy of it.
        cached.end();
        // The cache may refuse or later drop the entry. The local pixmap is still drawn, so the
        // only cost is drawing it again next time.
        QPixmapCache::insert(key, pixmap);
    }
    painter->drawPixmap(surface.topLeft(), pixmap);
}

// A filled rounded rectangle (an icon tile, a button, a capsule), drawn once per size,
// radius, colour and pixel ratio and then copied: antialiased rounded shapes are dear to
// fill and every card repeats the same few.
void drawLibraryRoundedFill(QPainter* painter, const QRect& rect, qreal radius, const QColor& color, qreal ratio)
{
    if (rect.isEmpty())
        return;
    // The "library-fill" prefix keeps these entries apart from surfaces of the same size.
    const QString key = QStringLiteral("library-fill:%1x%2:%3:%4:%5")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(radius)
                            .arg(color.rgba())
                            .arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QPixmap((QSizeF(rect.size()) * ratio).toSize());
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter cached(&pixmap);
        cached.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Nothing is stroked here, so the shape needs no inset. A radius of half the height gives
        // a capsule, as the grid's badge uses.
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(rect.size())), radius, radius);
        cached.fillPath(shape, color);
        cached.end();
        QPixmapCache::insert(key, pixmap);
    }
    painter->drawPixmap(rect.topLeft(), pixmap);
}

} // namespace

LibraryDelegate::LibraryDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Up to `lines` lines of the text in its width, the last cut with an ellipsis.
const LibraryDelegate::ShapedText& LibraryDelegate::shapedText(const LibraryCellLayout::Text& text) const
{
    // A layout squeezed below zero width counts as zero.
    const int width = std::max(0, text.rect.width());
    // Font, width and line limit decide how the text breaks, so a change in one of them gives a
    // new entry. Ink and alignment are left out because they are applied when drawing.
    const QString key =
        text.font.key() + QChar(0x1f) + QString::number(width) + QChar(0x1f) + QString::number(text.lines) + text.text;
    // The cache owns the object, and looking it up also marks it as recently used.
    if (const ShapedText* found = m_shapedTexts.object(key))
        return *found;
    const QFontMetrics metrics(text.font);
    QStringList lines;
    if (text.lines <= 1) {
        lines.append(metrics.elidedText(text.text, Qt::ElideRight, width));
    } else {
        QTextLayout layout(text.text, text.font);
        QTextOption option;
        // Breaks at words where it can and inside a word where it must, so a long file name
        // without spaces still wraps within the width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (int line = 0; line < text.lines; ++line) {
            QTextLine shaped = layout.createLine();
            // The text ran out before the line limit, so the result has fewer lines than allowed.
            if (!shaped.isValid())
                break;
            shaped.setLineWidth(width);
            // On the last allowed line, any text left over is joined to it and cut. With two lines
            // and 50 characters, a second line starting at 20 with length 18 ends at 38, so
            // everything from 20 on is elided to one line.
            if (line == text.lines - 1 && shaped.textStart() + shaped.textLength() < text.text.size()) {
                lines.append(metrics.elidedText(text.text.mid(shaped.textStart()), Qt::ElideRight, width));
                break;
            }
            lines.append(text.text.mid(shaped.textStart(), shaped.textLength()));
        }
        layout.endLayout();
    }
    // Allocated on the heap because the cache takes ownership on insert and deletes it on
    // eviction.
    auto* made = new ShapedText;
    for (const QString& line : std::as_const(lines)) {
        QStaticText& shaped = made->lines.emplace_back(line);
        // Without this, QStaticText guesses the format, and a name containing markup would be
        // shown as rich text.
        shaped.setTextFormat(Qt::PlainText);
        shaped.setPerformanceHint(QStaticText::AggressiveCaching);
        // Prepared with the font that drawText sets on the painter. A different font there would
        // make QStaticText lay the line out again.
        shaped.prepare(QTransform(), text.font);
    }
    // Each entry has the default cost of 1, so up to 4000 texts are kept. A later insert may evict
    // this one, so callers should use the returned reference at once and not store it.
    m_shapedTexts.insert(key, made);
    return *made;
}

// One line placed in the rectangle by the text's alignment; more lines from its top left,
// one under the other.
void LibraryDelegate::drawText(QPainter* painter, const LibraryCellLayout::Text& text) const
{
    const ShapedText& shaped = shapedText(text);
    painter->setFont(text.font);
    const int lineHeight = QFontMetrics(text.font).height();
    // Alignment applies only to texts limited to one line. A text that may take more but needs
    // just one is drawn from the top left like its longer neighbours.
    if (shaped.lines.size() == 1 && text.lines <= 1) {
        const QStaticText& line = shaped.lines.first();
        const qreal width = line.size().width();
        // QRectF's right and bottom lie on the far edge, while QRect's fall one pixel short of it.
        // The right and bottom alignment below relies on this.
        const QRectF rect(text.rect);
        qreal x = rect.left();
        if (text.alignment & Qt::AlignRight)
            x = rect.right() - width;
        else if (text.alignment & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - width) / 2;
        qreal y = rect.top();
        if (text.alignment & Qt::AlignBottom)
            y = rect.bottom() - lineHeight;
        else if (text.alignment & Qt::AlignVCenter)
            y = rect.top() + (rect.height() - lineHeight) / 2;
        // Whole coordinates keep centred glyphs from landing between pixels and looking soft.
        painter->drawStaticText(QPointF(std::round(x), std::round(y)), line);
        return;
    }
    int y = text.rect.top();
    for (const QStaticText& line : shaped.lines) {
        painter->drawStaticText(QPoint(text.rect.left(), y), line);
        y += lineHeight;
    }
}

void LibraryDelegate::setDeleteAction(const QString& label, SymbolName symbol)
{
    m_deleteLabel = label;
    m_deleteSymbol = symbol;
}

void LibraryDelegate::setWidths(int cardWidth, int fullWidth)
{
    // Widths stay at least 1, so size hints remain valid while the view is still very narrow.
    m_cardWidth = std::max(1, cardWidth);
    m_fullWidth = std::max(1, fullWidth);
}

// The rectangle must be the item's visual rectangle in the viewport, since the zones in the result
// are compared with mouse positions there. Row padding affects headers and list rows but not
// cards.
LibraryCellLayout::Cell LibraryDelegate::layoutFor(const QRect& rect, const LibraryItem& item) const
{
    if (item.kind == LibraryItem::Kind::header)
        return LibraryCellLayout::header(rect, item, m_rowPadding);
    if (m_presentation == CatalogPresentation::grid)
        return LibraryCellLayout::card(rect, item, m_deleteLabel, m_deleteSymbol);
    return LibraryCellLayout::row(rect, item, m_deleteLabel, m_deleteSymbol, m_rowPadding);
}

// Relies on the widths from setWidths and ignores the option, so a new viewport width has no
// effect until relayout has stored it.
QSize LibraryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const LibraryModel*>(index.model());
    if (!model || index.row() >= model->rowCount())
        return {};
    const LibraryItem& item = model->item(index.row());
    // Headers take the full width in the grid too, which puts each on a line of its own.
    if (item.kind == LibraryItem::Kind::header)
        return QSize(m_fullWidth, LibraryCellLayout::headerHeight(m_rowPadding));
    if (m_presentation == CatalogPresentation::grid)
        return QSize(m_cardWidth, LibraryCellLayout::cardHeight);
    return QSize(m_fullWidth, LibraryCellLayout::rowHeight(m_rowPadding));
}

// Layers go from back to front: surface, focus ring, icon and badge, buttons, then texts.
void LibraryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const LibraryModel*>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    const LibraryItem& item = model->item(index.row());
    const KitEnvironment environment = KitEnvironment::of(option.widget);
    // Cached pixmaps are made for the device being painted on, so they stay sharp on screens of
    // different scale.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const LibraryCellLayout::Cell cell = layoutFor(option.rect, item);

    // The view uses one painter for its items, so pen, brush, font and hints are put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    drawLibrarySurface(painter, BrowserCellStyle::forCell(false, m_tint, environment), cell.surface, cell.cornerRadius,
                       ratio);
    // Selection is off in this view, so the ring is what shows the current item, and only while
    // the view has the keyboard focus. Inset by 1.5 with a pen of 2, it covers 0.5 to 2.5 pixels
    // inside the surface edge.
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
        painter->setPen(QPen(withOpacity(m_tint, 0.9), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(cell.surface).adjusted(1.5, 1.5, -1.5, -1.5), cell.cornerRadius,
                                 cell.cornerRadius);
    }

    if (item.kind == LibraryItem::Kind::header) {
        // A header's first zone must be its disclosure button, and there must be one, as first()
        // needs a list that is not empty.
        const LibraryCellLayout::Zone& disclosure = cell.zones.first();
        drawLibrarySymbol(painter, disclosure.symbol,
                          QRect(cell.iconTile.left() - 22, cell.iconTile.top(), 16, cell.iconTile.height()), 12,
                          environment.secondary(), ratio);
        drawLibrarySymbol(painter, cell.iconSymbol, cell.iconTile, 17, environment.secondary(), ratio);
        if (!cell.badge.isEmpty())
            drawLibrarySymbol(painter, "clock.badge.xmark"_sym, QRect(cell.badge.left(), cell.badge.top(), 14, 18), 12,
                              environment.secondary(), ratio);
    } else {
        // One tint serves both the icon and, at 12 percent opacity, the tile behind it.
        const QColor tint = cell.mintIcon ? KitStyle::mint() : libraryInk(cell.iconTint, environment);
        drawLibraryRoundedFill(painter, cell.iconTile, cell.iconRadius, withOpacity(tint, 0.12), ratio);
        drawLibrarySymbol(painter, cell.iconSymbol, cell.iconTile,
                          m_presentation == CatalogPresentation::grid ? 22 : 17, tint, ratio);
        if (!cell.badge.isEmpty()) {
            // The grid draws the badge as a filled capsule with the symbol 8 pixels in. The list
            // draws the bare symbol at the badge's left edge.
            if (m_presentation == CatalogPresentation::grid) {
                drawLibraryRoundedFill(painter, cell.badge, cell.badge.height() / 2.0,
                                       withOpacity(KitStyle::orange(), 0.12), ratio);
                drawLibrarySymbol(painter, "arrow.up.circle.fill"_sym,
                                  QRect(cell.badge.left() + 8, cell.badge.top(), 14, cell.badge.height()), 12,
                                  KitStyle::orange(), ratio);
            } else {
                drawLibrarySymbol(painter, "arrow.up.circle.fill"_sym,
                                  QRect(cell.badge.left(), cell.badge.top(), 14, cell.badge.height()), 12,
                                  KitStyle::orange(), ratio);
            }
        }
        // The record is read only in this branch, which headers do not reach. The calendar symbol
        // is centred on the first button's height so that it lines up with the button bar.
        if (m_presentation == CatalogPresentation::grid && item.record->modifiedText) {
            const int barCenter = cell.zones.isEmpty() ? 0 : cell.zones.first().rect.center().y();
            drawLibrarySymbol(painter, "calendar"_sym, QRect(cell.surface.left() + 16, barCenter - 7, 14, 14), 12,
                              environment.secondary(), ratio);
        }
        // Prominence wins over destructiveness: a zone with both flags gets white ink on the tint,
        // not red.
        for (const LibraryCellLayout::Zone& zone : cell.zones) {
            const QColor ink = zone.prominent ? QColor(Qt::white)
                : zone.destructive            ? KitStyle::red()
                                              : environment.primary();
            drawLibraryRoundedFill(painter, zone.rect, 6,
                                   zone.prominent ? m_tint : withOpacity(environment.primary(), 0.07), ratio);
            drawLibrarySymbol(painter, zone.symbol, zone.rect, 14, ink, ratio);
        }
    }
    for (const LibraryCellLayout::Text& text : cell.texts) {
        // Static text takes its colour from the painter's pen, so the cached shape works with any
        // ink.
        painter->setPen(libraryInk(text.ink, environment));
        drawText(painter, text);
    }
    painter->restore();
}

bool LibraryDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    const auto* library = qobject_cast<const LibraryModel*>(model);
    if (!library || !index.isValid())
        return false;
    // A left press or double click is claimed here but triggers nothing. The signal waits for the
    // release.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // Rebuilds the cell from the rectangle the item was painted in, so the zones match the buttons
    // on screen.
    const LibraryCellLayout::Cell cell = layoutFor(option.rect, library->item(index.row()));
    const QPoint at = mouse->position().toPoint();
    for (const LibraryCellLayout::Zone& zone : cell.zones) {
        if (zone.rect.contains(at)) {
            Q_EMIT buttonClicked(index.row(), zone.button, zone.rect);
            // One click reaches at most one button, even if zones overlap.
            break;
        }
    }
    // A left release counts as handled even when it missed the buttons.
    return true;
}

// The delegate is a child of the view, which frees it; setItemDelegate alone would not take
// ownership.
LibraryView::LibraryView(LibraryModel& model, QWidget* parent)
    : QListView(parent), m_model(model), m_delegate(new LibraryDelegate(this))
{
    setObjectName(QStringLiteral("library-view"));
    setModel(&m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The page scrolls, not the view (a view with a scroll bar of its own inside the
    // scrolling page would show two bars and scroll in two places): it is as tall as its
    // items, which the page's layout gives it through the size hint.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed height makes the page's layout use exactly the height from sizeHint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setResizeMode(QListView::Adjust);
    // Items are laid out in one go rather than in batches, so the contents size read in
    // updateGeometries covers them all.
    setLayoutMode(QListView::SinglePass);
    // Headers and cards differ in height, so one item's size cannot stand for the rest.
    setUniformItemSizes(false);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Comes last because it needs the delegate and ends in a first relayout.
    setPresentation(CatalogPresentation::grid);
}

// With a spacing of 12 and a minimum of 300, three columns need 3 x 312 + 12 = 948: at 948 the
// result is 936 / 312 = 3, at 947 it is 2. A view narrower than one card still gets one column.
int LibraryView::columnCount(int width, int minimumWidth)
{
    return std::max(1, (width - LibraryCellLayout::gridSpacing) / (minimumWidth + LibraryCellLayout::gridSpacing));
}

void LibraryView::setPresentation(CatalogPresentation presentation)
{
    // The delegate must know the presentation before the list asks it for sizes again.
    m_delegate->setPresentation(presentation);
    const bool grid = presentation == CatalogPresentation::grid;
    setFlow(grid ? QListView::LeftToRight : QListView::TopToBottom);
    setWrapping(grid);
    // QListView puts the spacing on each side of an item, so two neighbours add up to the full
    // gap.
    setSpacing(grid ? LibraryCellLayout::gridSpacing / 2 : LibraryCellLayout::listSpacing / 2);
    // Must follow setSpacing, because relayout subtracts the spacing from the widths. It may find
    // them unchanged and return, but the list's own setters have already asked for a new layout.
    relayout();
}

void LibraryView::setGridMinimumWidth(int width)
{
    m_gridMinimumWidth = width;
    relayout();
}

QRect LibraryView::itemRect(int row) const
{
    return visualRect(m_model.index(row, 0));
}

// The position is in viewport coordinates. Buttons are tried first, then a file's icon, then a
// header's badge; elsewhere the result is empty.
QString LibraryView::toolTipAt(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {};
    const LibraryCellLayout::Cell cell = m_delegate->layoutFor(visualRect(index), m_model.item(index.row()));
    for (const LibraryCellLayout::Zone& zone : cell.zones) {
        if (zone.rect.contains(position))
            return zone.toolTip;
    }
    if (cell.iconTile.contains(position) && m_model.item(index.row()).kind == LibraryItem::Kind::file)
        return cell.iconToolTip;
    if (!cell.badge.isEmpty() && cell.badge.contains(position)
        && m_model.item(index.row()).kind == LibraryItem::Kind::header)
        return L10n::tr(QStringLiteral("library.row.unsigned.help"));
    return {};
}

QSize LibraryView::sizeHint() const
{
    return {QListView::sizeHint().width(), m_contentHeight + 2 * frameWidth()};
}

// Equal in height to the size hint, so a crowded page cannot squeeze the view and hide items that
// it has no scroll bar to reach.
QSize LibraryView::minimumSizeHint() const
{
    return {QListView::minimumSizeHint().width(), m_contentHeight + 2 * frameWidth()};
}

QScrollArea* LibraryView::enclosingScrollArea() const
{
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(ancestor))
            return area;
    }
    return nullptr;
}

void LibraryView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QScrollArea* area = enclosingScrollArea();
    // Mapping to the page needs this view to lie inside the area's widget. Otherwise the list's
    // own scrolling is used.
    if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) {
        QListView::scrollTo(index, hint);
        return;
    }
    const QRect rect = visualRect(index);
    if (!index.isValid() || rect.isEmpty())
        return;
    if (index.row() == 0) {
        // The first file: the page's top with it (the banner above the files).
        area->ensureVisible(0, 0, 0, 0);
    }
    // The page shows the item, with the spacing around it.
    const QPoint center = viewport()->mapTo(area->widget(), rect.center());
    const int margin = 2 * spacing();
    // ensureVisible takes a point and the margins around it, so half the item plus the gap covers
    // the whole item. With a height of 100 and a spacing of 6, 50 + 12 = 62 pixels above and below
    // the centre are brought into view.
    area->ensureVisible(center.x(), center.y(), rect.width() / 2 + margin, rect.height() / 2 + margin);
}

QModelIndex LibraryView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    QScrollArea* area = enclosingScrollArea();
    const QModelIndex current = currentIndex();
    // Only paging is special. Arrows, Home and End, and a view outside a scroll area, keep the
    // list's own handling.
    if (!area || (action != MovePageUp && action != MovePageDown) || !current.isValid())
        return QListView::moveCursor(action, modifiers);
    // A page is what the page's scroll area shows (the view itself is as tall as all its
    // items): the item nearest the point one visible height away.
    const QRect from = visualRect(current);
    // One item height less than the visible part, so some context stays on screen: 700 visible and
    // an item of 100 give a step of 600.
    const int step = std::max(1, area->viewport()->height() - from.height());
    // Clamped to the contents, so paging past either end lands on the first or last items.
    const QPoint target(
        from.center().x(),
        std::clamp(from.center().y() + (action == MovePageDown ? step : -step), 0, std::max(0, m_contentHeight - 1)));
    // The target may fall in a gap between items, and then the search below picks the nearest.
    QModelIndex nearest = indexAt(target);
    if (nearest.isValid())
        return nearest;
    qint64 best = std::numeric_limits<qint64>::max();
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const QPoint offset = visualRect(m_model.index(row, 0)).center() - target;
        // Height weighs twice as much as sideways distance: an item 20 to the side scores 400, one
        // 15 below scores 900, so the first wins. 64 bits are needed because 4 x 30000 squared is
        // already beyond a 32-bit integer.
        const qint64 distance = qint64(offset.x()) * offset.x() + 4 * qint64(offset.y()) * offset.y();
        // On a tie the earlier row stays.
        if (distance < best) {
            best = distance;
            nearest = m_model.index(row, 0);
        }
    }
    return nearest.isValid() ? nearest : current;
}

void LibraryView::resizeEvent(QResizeEvent* event)
{
    // The first resize has an old width of -1, so it goes on to the full layout.
    if (event->size().width() == event->oldSize().width()) {
        // Only the height, which follows the items: nothing to lay out again (the list's
        // own handling would lay every item out once more a moment later).
        QAbstractItemView::resizeEvent(event);
        return;
    }
    // Done before the base handling, which in Adjust mode lays the items out again and needs the
    // new widths.
    relayout();
    QListView::resizeEvent(event);
}

void LibraryView::updateGeometries()
{
    QListView::updateGeometries();
    // Never a range of its own: the page scrolls.
    verticalScrollBar()->setRange(0, 0);
    // An empty library takes no height.
    const int height = m_model.rowCount() > 0 ? std::max(0, contentsSize().height()) : 0;
    // Asking for a new geometry only on a change ends the cycle: the page resizes the view, and
    // that resize alters just the height.
    if (height != m_contentHeight) {
        m_contentHeight = height;
        updateGeometry();
    }
}

void LibraryView::relayout()
{
    // Every item lies in a cell of its size plus the spacing on each side.
    const int spacing = 2 * this->spacing();
    const int width = std::max(1, viewport()->width());
    // One pixel is held back here and for cards, so a full line stays narrower than the viewport
    // and does not wrap early.
    const int full = std::max(1, width - spacing - 1);
    m_columns = columnCount(width, m_gridMinimumWidth);
    // Columns share the width evenly. At 1000 with a minimum of 300 and 12 of spacing there are
    // three, each 999 / 3 - 12 = 321 wide, and their cells fill 999.
    const int card = std::max(1, (width - 1) / m_columns - spacing);
    // Unchanged widths need no new layout.
    if (card == m_delegate->cardWidth() && full == m_delegate->fullWidth())
        return;
    m_delegate->setWidths(card, full);
    // Delayed, so several changes in a row end in one layout.
    scheduleDelayedItemsLayout();
}

void LibraryView::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu asked for by keyboard has no useful pointer position, so it belongs to the current
    // item and opens at its centre.
    QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    // Headers and empty space have no menu.
    if (!index.isValid() || m_model.item(index.row()).kind != LibraryItem::Kind::file)
        return;
    const QRect rect = visualRect(index);
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->pos() : rect.center();
    Q_EMIT contextMenuRequested(index.row(), viewport()->mapToGlobal(at));
}

bool LibraryView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        // An empty tip also removes one left over from the item the pointer was on before.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Reporting the event as handled keeps the base class from asking the delegate for a tool
        // tip of its own.
        return true;
    }
    return QListView::viewportEvent(event);
}

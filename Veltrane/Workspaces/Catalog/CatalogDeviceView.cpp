/*
 * Shows the device model as a wrapping grid or a single-column list whose fixed height equals its
 * content, so an outer page does the scrolling. Changes of width, density, presentation or
 * compactness go through relayout(), which works out the columns, hands the cell size to the
 * delegate and the base view, and ends in fitHeight(). Model changes reach fitHeight() directly.
 * Both depend on contentHeight(), which has to agree with the laid-out cells: the scroll bars are
 * off, so surplus rows would be cut. Tooltips, the chooser key and the text report take their
 * rectangles from the delegate's layoutFor().
 */
#include "Workspaces/Catalog/CatalogDeviceView.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Workspaces/Catalog/CatalogDeviceModel.h"

#include "Support/L10n/L10n.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

CatalogDeviceView::CatalogDeviceView(CatalogDeviceModel& model, QWidget* parent)
    : QListView(parent), m_model(model), m_delegate(new CatalogDeviceDelegate(this))
{
    setObjectName(QStringLiteral("catalog-devices"));
    setModel(&m_model);
    setItemDelegate(m_delegate);
    // The view measures one item and takes its size for all, so rows must not differ in height;
    // contentHeight() relies on the same when it multiplies.
    setUniformItemSizes(true);
    // Selection lives in the model's items (`selected`), not in the view; the keys work on the
    // current index instead.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // These two signals share one signature, so one array can hold both pointers; the other two
    // have their own and are connected singly. A mere change of data needs no connection here,
    // because the height depends on the row count, not on what the rows hold.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_model, signal, this, &CatalogDeviceView::fitHeight);
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, &CatalogDeviceView::fitHeight);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &CatalogDeviceView::fitHeight);
    // The items are placed at once, not on the view's next pass: the window then paints a
    // changed list once, with its cards where they belong, instead of once more afterwards.
    connect(&m_model, &CatalogDeviceModel::listChanged, this, [this] {
        executeDelayedItemsLayout();
        fitHeight();
    });
    // Comes last because it ends in relayout(), which needs the model and the delegate in place.
    setPresentation(CatalogDeviceDelegate::Presentation::grid);
}

int CatalogDeviceView::minimumCardWidth(InterfaceDensity density)
{
    // The density's width (270, 245, 220), never under 250.
    switch (density) {
    case InterfaceDensity::comfortable: return 270;
    case InterfaceDensity::balanced:
    case InterfaceDensity::compact: break;
    }
    return 250;
}

int CatalogDeviceView::minimumCellHeight(InterfaceDensity density)
{
    switch (density) {
    case InterfaceDensity::comfortable: return 250;
    case InterfaceDensity::balanced: return 236;
    case InterfaceDensity::compact: break;
    }
    return 220;
}

int CatalogDeviceView::rowPadding(InterfaceDensity density)
{
    switch (density) {
    case InterfaceDensity::comfortable: return 16;
    case InterfaceDensity::balanced: return 12;
    case InterfaceDensity::compact: break;
    }
    return 8;
}

// n cards need n minimum widths but only n - 1 gaps; adding one gap to the width turns this into a
// plain division. With a minimum of 270 and a gap of 14, a width of 838 gives 852 / 284 = 3
// columns, while 837 still gives 2. At least 1 is returned, since the callers divide by the
// result.
int CatalogDeviceView::columnCount(int width, InterfaceDensity density)
{
    const int gap = CatalogCellLayout::gridSpacing;
    return std::max(1, (width + gap) / (minimumCardWidth(density) + gap));
}

void CatalogDeviceView::setPresentation(CatalogDeviceDelegate::Presentation presentation)
{
    m_delegate->setPresentation(presentation);
    if (presentation == CatalogDeviceDelegate::Presentation::grid) {
        // A new view mode brings its own defaults for properties not set explicitly, and icon
        // mode's would let items be dragged. Flow, wrapping, movement, resize mode and spacing are
        // therefore stated outright after it.
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
    } else {
        setViewMode(QListView::ListMode);
        // An invalid size switches the grid off, so the rows take their size from the delegate
        // again.
        setGridSize(QSize());
        setFlow(QListView::TopToBottom);
        setWrapping(false);
    }
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    relayout();
}

void CatalogDeviceView::setDensity(InterfaceDensity density)
{
    m_density = density;
    // The delegate's padding and m_density must change together: contentHeight() derives the
    // padding from the density, and a mismatch would make the view too short or too tall for its
    // rows.
    m_delegate->setRowPadding(rowPadding(density));
    relayout();
}

void CatalogDeviceView::setCompact(bool compact)
{
    // Both copies of the flag are compared, so the call still takes effect when the delegate's
    // differs from the view's.
    if (m_compact == compact && m_delegate->isCompact() == compact)
        return;
    m_compact = compact;
    m_delegate->setCompact(compact);
    m_delegate->setListDividerInset(compact ? 16 : 58);
    relayout();
}

void CatalogDeviceView::setTint(const QColor& tint)
{
    // A tint changes no size, so repainting is enough.
    m_delegate->setTint(tint);
    viewport()->update();
}

// Recomputes the geometry from the viewport's width and passes it on. Columns and card width are
// updated in list mode too, but only the grid presentation sets a grid size on the base view.
void CatalogDeviceView::relayout()
{
    const int width = std::max(1, viewport()->width());
    const int gap = CatalogCellLayout::gridSpacing;
    m_columns = columnCount(width, m_density);
    // Cards split what the gaps leave over: at a width of 800 with 2 columns and a gap of 14, each
    // gets (800 - 14) / 2 = 393, and the cells below come to 799 / 2 = 399.
    m_cardWidth = std::max(1, (width - (m_columns - 1) * gap) / m_columns);
    const int cardHeight = std::max(minimumCellHeight(m_density), CatalogCellLayout::cardHeight(rowPadding(m_density)));
    // The view wraps a row once its cells reach the last pixel: they share one pixel less.
    const QSize cell(std::max(1, (width - 1) / m_columns), cardHeight + gap);
    m_delegate->setGrid(m_columns, m_cardWidth, cell);
    if (m_delegate->presentation() == CatalogDeviceDelegate::Presentation::grid)
        setGridSize(cell);
    // Only marks the items for a later layout pass; fitHeight() need not wait for it, because it
    // calculates the height without asking for item positions.
    scheduleDelayedItemsLayout();
    fitHeight();
    viewport()->update();
}

// Calculates the height from the row count alone, so it also answers for widths the view does not
// have yet. The card height must stay the same expression as in relayout().
int CatalogDeviceView::contentHeight(int width) const
{
    const int count = m_model.rowCount();
    if (count == 0)
        return 0;
    if (m_delegate->presentation() == CatalogDeviceDelegate::Presentation::list)
        return count * CatalogCellLayout::rowHeight(rowPadding(m_density), m_compact);
    const int gap = CatalogCellLayout::gridSpacing;
    const int columns = columnCount(std::max(1, width), m_density);
    const int cardHeight = std::max(minimumCellHeight(m_density), CatalogCellLayout::cardHeight(rowPadding(m_density)));
    // Rounds up, so a partly filled last row counts: 5 devices in 2 columns give (5 + 1) / 2 = 3
    // rows.
    const int rows = (count + columns - 1) / columns;
    // Each cell includes the gap beneath it, and the last row's is dropped: 3 rows of 250 with
    // gaps of 14 take 3 * 264 - 14 = 778.
    return rows * (cardHeight + gap) - gap;
}

int CatalogDeviceView::heightForWidth(int width) const
{
    return contentHeight(width);
}

QSize CatalogDeviceView::sizeHint() const
{
    // Before the first layout the width may be tiny; measuring for at least one card's width keeps
    // the hint realistic.
    return {minimumCardWidth(m_density), contentHeight(std::max(width(), minimumCardWidth(m_density)))};
}

void CatalogDeviceView::fitHeight()
{
    const int height = contentHeight(viewport()->width());
    // The minimum is checked as well, because the height may match by chance without being fixed
    // yet. When both match, nothing is set and no further resize follows.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void CatalogDeviceView::resizeEvent(QResizeEvent* event)
{
    // relayout() may itself change the height and so cause another resize; reacting to the width
    // alone ends that circle.
    const bool widthChanged = event->oldSize().width() != event->size().width();
    QListView::resizeEvent(event);
    if (widthChanged)
        relayout();
}

void CatalogDeviceView::paintEvent(QPaintEvent* event)
{
    // The painter lives in this block so that it has ended before the base class opens its own on
    // the same viewport.
    if (m_delegate->presentation() == CatalogDeviceDelegate::Presentation::list && m_model.rowCount() > 0) {
        // The list sits on one rounded surface, clipped to it, with a faint inner border.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const KitEnvironment environment = KitEnvironment::of(this);
        QPainterPath shape;
        // Half a pixel inwards puts the one-pixel border on pixel centres, so it is drawn sharp
        // and not cut at the edge.
        shape.addRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(shape, withOpacity(KitStyle::controlBackground(environment.isDark()), 0.7));
        painter.setPen(QPen(withOpacity(environment.primary(), 0.055), 1));
        painter.drawPath(shape);
    }
    QListView::paintEvent(event);
}

void CatalogDeviceView::keyPressEvent(QKeyEvent* event)
{
    // Without a current item the keys act on the first row; in an empty model that index is
    // invalid too, and the base class gets the key.
    const QModelIndex current = currentIndex().isValid() ? currentIndex() : m_model.index(0);
    if (current.isValid()) {
        const QString identifier = m_model.item(current.row()).device.identifier;
        switch (event->key()) {
        case Qt::Key_Space:
            // Makes the first-row fallback the real current item, so the next key continues from
            // there.
            setCurrentIndex(current);
            Q_EMIT selectionKeyPressed(identifier);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (event->modifiers() & Qt::ControlModifier)
                break; // the page's download shortcut
            // Sent through the delegate's own signal, so whoever listens to the delegate needs no
            // second connection for the keyboard.
            Q_EMIT m_delegate->inspectorRequested(identifier);
            return;
        case Qt::Key_Down:
            if (!(event->modifiers() & Qt::AltModifier))
                break;
            // Alt+Down opens the build chooser, as it opens a pop-up button's list.
            if (!m_model.item(current.row()).hasActiveDownload()) {
                const CatalogCellLayout layout =
                    m_delegate->layoutFor(visualRect(current), m_model.item(current.row()));
                Q_EMIT m_delegate->chooserRequested(identifier, layout.chooserHalf);
            }
            // The key is used up even when an active download keeps the chooser shut, so Alt+Down
            // never moves the current row.
            return;
        case Qt::Key_Menu:
            Q_EMIT contextMenuRequested(identifier, viewport()->mapToGlobal(visualRect(current).center()));
            return;
        default: break;
        }
    }
    QListView::keyPressEvent(event);
}

void CatalogDeviceView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    if (!index.isValid())
        return;
    Q_EMIT contextMenuRequested(m_model.item(index.row()).device.identifier, event->globalPos());
}

QRect CatalogDeviceView::cellRect(const QString& identifier) const
{
    const int row = m_model.rowOf(identifier);
    return row < 0 ? QRect() : visualRect(m_model.index(row));
}

// Reports the texts of cells that meet the visible part of the view. Cells and text rectangles are
// in viewport coordinates, the visible region in the view's, hence the shift by `offset`.
QList<PaintedText> CatalogDeviceView::paintedTexts() const
{
    QList<PaintedText> texts;
    const QRect seen = visibleRegion().boundingRect();
    const QPoint offset = viewport()->mapTo(this, QPoint(0, 0));
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const QRect cell = visualRect(m_model.index(row));
        if (!cell.translated(offset).intersects(seen))
            continue;
        const CatalogCellLayout layout = m_delegate->layoutFor(cell, m_model.item(row));
        for (const CatalogCellLayout::Text& text : layout.texts) {
            if (text.text.isEmpty())
                continue;
            texts.append({text.text, text.rect.translated(offset), text.needed});
        }
    }
    return texts;
}

QString CatalogDeviceView::toolTipAt(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {};
    const CatalogDeviceItem& item = m_model.item(index.row());
    const CatalogCellLayout layout = m_delegate->layoutFor(visualRect(index), item);
    if (layout.downloadHalf.contains(position)) {
        return item.rowState.version ? L10n::tr(QStringLiteral("catalog.download.help %@"), *item.rowState.version)
                                     : L10n::tr(QStringLiteral("download.action.download"));
    }
    if (layout.chooserHalf.contains(position))
        return L10n::tr(QStringLiteral("catalog.download.choose"));
    // The united rectangle also covers the space between icon and text, so the tip does not vanish
    // there.
    if (layout.stateIcon.united(layout.stateText).contains(position))
        return item.rowState.status.detail().value_or(item.rowState.status.title());
    if (layout.selectMark.contains(position))
        return L10n::tr(item.selected ? QStringLiteral("context.deselect") : QStringLiteral("context.select"));
    if (layout.nameButton.contains(position))
        return L10n::tr(QStringLiteral("premium.action.inspector"));
    return {};
}

bool CatalogDeviceView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        // An empty tip hides the one still showing from the previous spot. Either way the event
        // ends here and the base class does not look for a tooltip of its own.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}

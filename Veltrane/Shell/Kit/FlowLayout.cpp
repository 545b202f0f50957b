/*
 * Adapts the row arithmetic of FlowGeometry to Qt's layout protocol. Qt asks for the size hint,
 * the minimum and the height for a width, then calls setGeometry() with the rectangle granted;
 * each of these measures the items afresh, so nothing is cached or needs invalidating. The layout
 * owns the items in m_items until takeAt() hands one out.
 */
#include "Shell/Kit/FlowLayout.h"

#include "Shell/Kit/FlowGeometry.h"

#include <cmath>
#include <limits>

FlowLayout::FlowLayout(double spacing, QWidget* parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt(0) gives null once the list is empty, which ends the loop. This deletes the layout
    // items, not the widgets they stand for.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

QList<QSizeF> FlowLayout::itemSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem* item : m_items) {
        // Items of hidden widgets count as empty; skipping them leaves no gap in the row.
        if (!item->isEmpty())
            sizes.append(QSizeF(item->sizeHint()));
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Margins come off before measuring and go back on after: a width of 200 with margins of 10
    // all round breaks rows at 180 and adds 20 to the height.
    const double available = width - margins.left() - margins.right();
    return int(std::ceil(FlowGeometry::measure(itemSizes(), m_spacing, available).height())) + margins.top()
        + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // With infinite width no row breaks, so the hint is that of all items side by side.
    const QSizeF one = FlowGeometry::measure(itemSizes(), m_spacing, std::numeric_limits<double>::infinity());
    return QSize(int(std::ceil(one.width())), int(std::ceil(one.height()))).grownBy(margins);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest item; the height follows from heightForWidth.
    QSize minimum;
    for (const QSizeF& size : itemSizes())
        minimum = minimum.expandedTo(size.toSize());
    return minimum.grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    // The base class records the rectangle that geometry() reports.
    QLayout::setGeometry(rect);
    const QRectF bounds = QRectF(rect).marginsRemoved(QMarginsF(contentsMargins()));
    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : m_items) {
        // This must be the same test, in the same order, as in itemSizes(), because the items,
        // sizes and origins are matched by index below.
        if (!item->isEmpty())
            visible.append(item);
    }
    const QList<QSizeF> sizes = itemSizes();
    const QList<QPointF> origins = FlowGeometry::place(sizes, m_spacing, bounds);
    for (qsizetype i = 0; i < visible.size(); ++i)
        visible[i]->setGeometry(QRectF(origins[i], sizes[i]).toRect());
}

/*
 * Lays items out in rows of equally wide columns, with as many columns as the width allows.
 * Measuring and placing share one routine, arrange, which heightForWidth runs without moving
 * anything and setGeometry runs to place the items, so both agree on the rows. Empty items are
 * left out of every calculation. The layout owns its items until takeAt hands one over.
 */
#include "SettingsWindow/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

// The lower bounds keep the divisor in columnsFor at 1 or more.
AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), m_minimumColumnWidth(std::max(1, minimumColumnWidth)), m_spacing(std::max(0, spacing))
{
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout()
{
    qDeleteAll(m_items);
}

int AdaptiveGridLayout::columnsFor(int width) const
{
    // A column is never narrower than the widest item can be: a long title in a tile then
    // costs a column rather than being cut.
    int column = m_minimumColumnWidth;
    for (const QLayoutItem* item : visibleItems())
        column = std::max(column, item->minimumSize().width());
    // n columns need n widths and n - 1 gaps, hence one spacing added to the width. With width
    // 500, column 150 and spacing 10 this is 510 / 160 = 3, which takes up 470.
    return std::max(1, (width + m_spacing) / (column + m_spacing));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

int AdaptiveGridLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const
{
    // Null past the end is what QLayout's callers rely on to stop walking the items.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // From here on the caller owns the item and has to delete it.
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations AdaptiveGridLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool AdaptiveGridLayout::hasHeightForWidth() const
{
    return true;
}

int AdaptiveGridLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return arrange(QRect(0, 0, width - margins.left() - margins.right(), 0), false) + margins.top() + margins.bottom();
}

QSize AdaptiveGridLayout::sizeHint() const
{
    // Prefers three columns, such as 150 * 3 + 10 * 2 = 470 before margins. An item wider than the
    // minimum column can still reduce the number used for the height.
    const int width = m_minimumColumnWidth * 3 + m_spacing * 2;
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), heightForWidth(width + margins.left() + margins.right())};
}

QSize AdaptiveGridLayout::minimumSize() const
{
    int width = m_minimumColumnWidth;
    for (const QLayoutItem* item : visibleItems())
        width = std::max(width, item->minimumSize().width());
    const QMargins margins = contentsMargins();
    // The height is 0 because the real one depends on the width and comes from heightForWidth.
    return {width + margins.left() + margins.right(), 0};
}

void AdaptiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

QList<QLayoutItem*> AdaptiveGridLayout::visibleItems() const
{
    QList<QLayoutItem*> items;
    for (QLayoutItem* item : m_items) {
        // An item whose widget is hidden counts as empty, so the items after it move up and leave
        // no gap.
        if (!item->isEmpty())
            items.append(item);
    }
    return items;
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const
{
    const QList<QLayoutItem*> items = visibleItems();
    // Without this return, the subtraction at the end would give a negative height.
    if (items.isEmpty())
        return 0;
    const int columns = columnsFor(rect.width());
    const double cellWidth = std::max(1.0, double(rect.width() - (columns - 1) * m_spacing) / columns);
    int y = rect.y();
    for (qsizetype first = 0; first < items.size(); first += columns) {
        const qsizetype last = std::min<qsizetype>(first + columns, items.size());
        int rowHeight = 0;
        for (qsizetype i = first; i < last; ++i) {
            const QLayoutItem* item = items.at(i);
            // Measures at the rounded-down width, which no placed cell falls below.
            const int height =
                item->hasHeightForWidth() ? item->heightForWidth(int(cellWidth)) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, height);
        }
        if (apply) {
            for (qsizetype i = first; i < last; ++i) {
                const int column = int(i - first);
                // Both edges are rounded from the exact position, so rounding errors do not add
                // up. Width 321 with two columns and spacing 10 gives cells of 155.5: the first
                // spans 0 to 155, the second 165 to 321.
                const int left = rect.x() + int(column * (cellWidth + m_spacing));
                const int right = rect.x() + int(column * (cellWidth + m_spacing) + cellWidth);
                items.at(i)->setGeometry(QRect(left, y, right - left, rowHeight));
            }
        }
        y += rowHeight + m_spacing;
    }
    // Takes off the gap added after the last row: rows of 40 and 60 with spacing 10 bring y from 0
    // to 120, and the height is 110.
    return y - m_spacing - rect.y();
}

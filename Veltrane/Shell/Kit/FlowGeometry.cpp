/*
 * Breaks sizes into rows in a single greedy pass, once to add up the space and once to hand out
 * positions. measure() tracks the row's width without a trailing gap, while place() tracks the
 * next x with the gap already added, so their wrap tests look different but must be changed
 * together.
 */
#include "Shell/Kit/FlowGeometry.h"

#include <algorithm>

namespace FlowGeometry {

QSizeF measure(const QList<QSizeF>& sizes, double spacing, double availableWidth)
{
    double rowWidth = 0;
    double rowHeight = 0;
    double widest = 0;
    double total = 0;
    for (const QSizeF& size : sizes) {
        const double w = size.width();
        const double h = size.height();
        // Widths 40, 50 and 30 with spacing 10 in 100: the second item ends exactly at 100 and
        // stays, the third would end at 140 and wraps. A row's first item is not wrapped, however
        // wide.
        if (rowWidth > 0 && rowWidth + spacing + w > availableWidth) {
            widest = std::max(widest, rowWidth);
            total += rowHeight + spacing;
            rowWidth = w;
            rowHeight = h;
        } else {
            rowWidth += rowWidth > 0 ? spacing + w : w;
            rowHeight = std::max(rowHeight, h);
        }
    }
    if (sizes.isEmpty())
        return {0, 0};
    total += rowHeight;
    return {std::max(widest, rowWidth), total};
}

QList<QPointF> place(const QList<QSizeF>& sizes, double spacing, const QRectF& bounds)
{
    QList<QPointF> origins;
    origins.reserve(sizes.size());
    double x = bounds.left();
    double y = bounds.top();
    double rowHeight = 0;
    for (const QSizeF& size : sizes) {
        if (x > bounds.left() && x + size.width() > bounds.right()) {
            x = bounds.left();
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        origins.append({x, y});
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return origins;
}

} // namespace FlowGeometry

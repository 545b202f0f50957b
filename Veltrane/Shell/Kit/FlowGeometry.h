#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The arithmetic of the flow layout: items left to right in rows, a new row when the next
// item would pass the available width, like words in a paragraph. Items keep their ideal
// sizes; one wider than the width gets a row of its own and overflows it.
namespace FlowGeometry {

// The size the items need within `availableWidth` (infinity: one row). The width is the
// widest row, not the available width; no items give zero by zero.
QSizeF measure(const QList<QSizeF>& sizes, double spacing, double availableWidth);

// The top-left corner of each item inside `bounds`, rows top-aligned. With the measured
// width granted it breaks the rows exactly where measure() does.
QList<QPointF> place(const QList<QSizeF>& sizes, double spacing, const QRectF& bounds);

} // namespace FlowGeometry

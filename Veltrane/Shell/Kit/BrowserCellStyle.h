#pragma once

#include "Shell/Kit/KitEnvironment.h"

#include <QColor>
#include <QRectF>

class QPainter;

// The look of a grid or list cell: a tinted fill and outline when selected, a faint
// neutral one otherwise. Delegates paint it behind their content.
struct BrowserCellStyle
{
    QColor fill;
    QColor outline; // stroked centred on the edge
    double outlineWidth = 0;

    static BrowserCellStyle forCell(bool selected, const QColor& tint, const KitEnvironment& environment);
    void paint(QPainter& painter, const QRectF& rect, double cornerRadius) const;
};

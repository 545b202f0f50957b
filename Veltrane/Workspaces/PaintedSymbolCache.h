#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// The symbols the list delegates paint, drawn once per name, colour, size and pixel ratio:
// drawing an icon parses its SVG, far too slow to repeat for every row of every repaint.
// Main thread only.
namespace PaintedSymbolCache {

QPixmap pixmap(const QString& name, const QColor& color, int side, qreal pixelRatio);

} // namespace PaintedSymbolCache

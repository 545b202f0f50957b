#pragma once

#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QPixmap>

// The symbols the settings window paints at every redraw (a sidebar row, a result row),
// drawn once per name, colour, size and pixel ratio and then taken from Qt's pixmap cache:
// drawing an SVG each time costs more than the rest of the row. Main thread only.
namespace SettingsSymbols {

QPixmap pixmap(QStringView symbolName, const QColor& color, int side, qreal pixelRatio);
QPixmap pixmap(const SymbolName& name, const QColor& color, int side, qreal pixelRatio);

} // namespace SettingsSymbols

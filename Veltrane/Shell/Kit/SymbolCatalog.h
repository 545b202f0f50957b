#pragma once

#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

#include <optional>

// The interface symbols: each symbol name of the design maps to one icon of the vendored
// Tabler set (outline, or filled for the ".fill" names), compiled in under :/icons/.
// Tinting replaces the icon's `currentColor` before QtSvg draws it.
namespace SymbolCatalog {

// The resource path of a name's icon, or none for a name the table does not hold.
std::optional<QString> resourcePath(QStringView symbolName);
// Every name the table holds.
QStringList knownNames();

// The icon drawn `side` pixels square (times `pixelRatio`) in `color`; a transparent
// pixmap for an unknown name.
QPixmap pixmap(const SymbolName& name, const QColor& color, int side, qreal pixelRatio = 1);
QPixmap pixmap(QStringView symbolName, const QColor& color, int side, qreal pixelRatio = 1);
QIcon icon(const SymbolName& name, const QColor& color);

} // namespace SymbolCatalog

#include "Workspaces/PaintedSymbolCache.h"

#include "Shell/Kit/SymbolCatalog.h"

#include <QHash>

namespace PaintedSymbolCache {

QPixmap pixmap(const QString& name, const QColor& color, int side, qreal pixelRatio)
{
    static QHash<QString, QPixmap> drawn;
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(color.rgba()).arg(side).arg(pixelRatio);
    const auto found = drawn.constFind(key);
    if (found != drawn.constEnd())
        return *found;
    // A bound on what a long session can collect (themes, schemes and sizes change rarely).
    if (drawn.size() > 2000)
        drawn.clear();
    const QPixmap made = SymbolCatalog::pixmap(QStringView(name), color, side, pixelRatio);
    drawn.insert(key, made);
    return made;
}

} // namespace PaintedSymbolCache

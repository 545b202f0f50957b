/*
 * Looks a symbol up in Qt's pixmap cache and draws it through SymbolCatalog on a miss; the
 * SymbolName overload shares the same cache.
 */
#include "SettingsWindow/SettingsSymbols.h"

#include "Shell/Kit/SymbolCatalog.h"

#include <QPixmapCache>

namespace SettingsSymbols {

QPixmap pixmap(QStringView symbolName, const QColor& color, int side, qreal pixelRatio)
{
    // Each input that changes the picture is in the key; the colour goes in with its alpha, so
    // opaque red reads ffff0000.
    const QString key = QStringLiteral("settings-symbol:%1:%2:%3:%4")
                            .arg(symbolName)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(side)
                            .arg(pixelRatio);
    QPixmap drawn;
    if (QPixmapCache::find(key, &drawn))
        return drawn;
    drawn = SymbolCatalog::pixmap(symbolName, color, side, pixelRatio);
    QPixmapCache::insert(key, drawn);
    return drawn;
}

QPixmap pixmap(const SymbolName& name, const QColor& color, int side, qreal pixelRatio)
{
    return pixmap(QStringView(name.toString()), color, side, pixelRatio);
}

} // namespace SettingsSymbols

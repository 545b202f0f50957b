/*
 * Finds the icon for a symbol name and renders it in a given colour and size. Calls narrow down to
 * one path: icon asks for several sizes through the SymbolName overload of pixmap, which forwards
 * to the QStringView overload, and that one looks in the shared QPixmapCache before it goes to
 * resourcePath and the SVG file. The table in this namespace is the single source for both lookup
 * and listing. A name or file that cannot be resolved gives a transparent pixmap of the right
 * size, not an error.
 */
#include "Shell/Kit/SymbolCatalog.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <array>

namespace {

// One line of the mapping. Several symbols may share an icon, as "hammer" and
// "wrench.and.screwdriver" share "outline/tools", so an icon does not lead back to one symbol. The
// row alone decides between outline and filled, not the symbol's suffix: "folder.fill" maps to
// "outline/folder".
struct SymbolRow
{
    // Plain character pointers to literals let the whole table be constexpr. The text is read as
    // Latin-1, so names have to stay within that range.
    const char* symbol;
    // Used as a relative path without its extension: "outline/x" becomes ":/icons/outline/x.svg".
    const char* icon; // "<form>/<tabler name>"
};

// Only the names the windows use; a new name gets its row and its SVG file together.
constexpr std::array symbolRows{
    // Workspaces.
    SymbolRow{"sparkles.rectangle.stack", "outline/sparkles"},
    SymbolRow{"square.grid.2x2", "outline/layout-grid"},
    SymbolRow{"checklist", "outline/checklist"},
    SymbolRow{"ipad.and.iphone", "outline/devices"},
    SymbolRow{"arrow.down.circle", "outline/circle-arrow-down"},
    SymbolRow{"externaldrive", "outline/server"},
    SymbolRow{"waveform.path.ecg", "outline/activity-heartbeat"},
    // Download states.
    SymbolRow{"arrow.down.circle.fill", "filled/circle-arrow-down"},
    SymbolRow{"clock.arrow.circlepath", "outline/history"},
    SymbolRow{"pause.circle.fill", "filled/circle-pause"},
    SymbolRow{"checkmark.shield.fill", "filled/shield-check"},
    SymbolRow{"checkmark.circle.fill", "filled/circle-check"},
    SymbolRow{"exclamationmark.octagon.fill", "filled/alert-octagon"},
    SymbolRow{"circle.dashed", "outline/circle-dashed"},
    // Browsing and transfers.
    SymbolRow{"list.bullet", "outline/list"},
    SymbolRow{"play.fill", "filled/player-play"},
    SymbolRow{"pause.fill", "filled/player-pause"},
    SymbolRow{"xmark", "outline/x"},
    SymbolRow{"magnifyingglass", "outline/search"},
    SymbolRow{"chevron.right", "outline/chevron-right"},
    SymbolRow{"tray", "outline/inbox"},
    SymbolRow{"photo", "outline/photo"},
    // Settings pages.
    SymbolRow{"gearshape", "outline/settings"},
    SymbolRow{"paintbrush", "outline/brush"},
    SymbolRow{"macwindow", "outline/app-window"},
    SymbolRow{"bell.badge", "outline/bell-ringing"},
    SymbolRow{"arrow.triangle.branch", "outline/git-branch"},
    SymbolRow{"calendar.badge.clock", "outline/calendar-time"},
    SymbolRow{"info.circle", "outline/info-circle"},
    // The main window and its access gate.
    SymbolRow{"arrow.clockwise", "outline/refresh"},
    SymbolRow{"sidebar.left", "outline/layout-sidebar"},
    SymbolRow{"exclamationmark.triangle.fill", "filled/alert-triangle"},
    SymbolRow{"lock.shield", "outline/shield-lock"},
    SymbolRow{"folder.badge.plus", "outline/folder-plus"},
    // Full Disk Access and the first-run pages.
    SymbolRow{"lock.shield.fill", "filled/shield-lock"},
    SymbolRow{"lock.open.trianglebadge.exclamationmark", "outline/lock-exclamation"},
    SymbolRow{"questionmark.shield", "outline/shield-question"},
    SymbolRow{"hand.point.up.left.fill", "outline/hand-finger"},
    SymbolRow{"checkmark.seal.fill", "filled/rosette-discount-check"},
    SymbolRow{"externaldrive.fill.badge.checkmark", "outline/database-check"},
    SymbolRow{"folder.fill.badge.gearshape", "outline/folder-cog"},
    SymbolRow{"circle", "outline/circle"},
    SymbolRow{"folder", "outline/folder"},
    SymbolRow{"globe", "outline/world"},
    SymbolRow{"arrow.clockwise.circle.fill", "outline/refresh-dot"},
    // Download cards, the transfers, overview and activity pages.
    SymbolRow{"pause.circle", "outline/circle-pause"},
    SymbolRow{"play.circle", "outline/circle-play"},
    SymbolRow{"xmark.circle", "outline/circle-x"},
    SymbolRow{"arrow.down", "outline/arrow-down"},
    SymbolRow{"doc.on.doc", "outline/copy"},
    SymbolRow{"link", "outline/link"},
    SymbolRow{"trash", "outline/trash"},
    SymbolRow{"ellipsis", "outline/dots"},
    SymbolRow{"ellipsis.circle", "outline/dots-circle-horizontal"},
    SymbolRow{"applelogo", "outline/brand-apple"},
    SymbolRow{"speedometer", "outline/gauge"},
    SymbolRow{"clock", "outline/clock"},
    SymbolRow{"line.3.horizontal.decrease.circle", "outline/filter"},
    SymbolRow{"xmark.octagon", "outline/alert-octagon"},
    SymbolRow{"xmark.octagon.fill", "filled/alert-octagon"},
    SymbolRow{"xmark.bin", "outline/trash-x"},
    SymbolRow{"checkmark.circle", "outline/circle-check"},
    SymbolRow{"arrow.counterclockwise", "outline/rotate"},
    SymbolRow{"info.circle.fill", "filled/info-circle"},
    SymbolRow{"arrow.right", "outline/arrow-right"},
    SymbolRow{"arrow.up.forward", "outline/arrow-up-right"},
    SymbolRow{"arrow.up.forward.circle.fill", "filled/circle-arrow-up-right"},
    SymbolRow{"checkmark", "outline/check"},
    SymbolRow{"square.stack.3d.up", "outline/stack-3"},
    SymbolRow{"exclamationmark.circle.fill", "filled/alert-circle"},
    // Devices, by the symbol their identifier names.
    SymbolRow{"iphone", "outline/device-mobile"},
    SymbolRow{"ipad", "outline/device-ipad"},
    SymbolRow{"ipodtouch", "outline/device-mobile"},
    SymbolRow{"appletv", "outline/device-tv"},
    SymbolRow{"homepod", "outline/device-speaker"},
    SymbolRow{"visionpro", "outline/device-vision-pro"},
    SymbolRow{"laptopcomputer", "outline/device-laptop"},
    SymbolRow{"cpu", "outline/cpu"},
    // The catalogue: devices, marks, facets, sort and the download control.
    SymbolRow{"macbook", "outline/device-laptop"},
    SymbolRow{"chevron.down", "outline/chevron-down"},
    SymbolRow{"tray.full", "outline/archive"},
    SymbolRow{"checkmark.seal", "outline/rosette-discount-check"},
    SymbolRow{"clock.badge.xmark", "outline/clock-x"},
    // The library page.
    SymbolRow{"shippingbox", "outline/archive"},
    SymbolRow{"shippingbox.fill", "outline/archive"},
    SymbolRow{"trash.slash", "outline/trash-x"},
    SymbolRow{"questionmark.folder", "outline/help-hexagon"},
    SymbolRow{"applewatch", "outline/clock"},
    SymbolRow{"stop.circle", "outline/circle-minus"},
    SymbolRow{"binoculars", "outline/search"},
    SymbolRow{"number", "outline/hash"},
    SymbolRow{"calendar", "outline/calendar"},
    SymbolRow{"arrow.up.arrow.down", "outline/arrows-sort"},
    SymbolRow{"xmark.circle.fill", "filled/circle-x"},
    SymbolRow{"exclamationmark.triangle", "outline/alert-triangle"},
    SymbolRow{"sidebar.trailing", "outline/layout-sidebar-right"},
    SymbolRow{"wifi.exclamationmark", "outline/wifi-off"},
    SymbolRow{"arrow.up.circle.fill", "filled/circle-arrow-up"},
    SymbolRow{"arrow.down.circle.dotted", "outline/progress-down"},
    SymbolRow{"questionmark.circle", "outline/help-circle"},
    SymbolRow{"checkmark.shield", "outline/shield-check"},
    SymbolRow{"minus.circle", "outline/circle-minus"},
    SymbolRow{"plus.circle", "outline/circle-plus"},
    // The general and about settings pages, the support links and the feedback mail.
    SymbolRow{"rectangle.stack", "outline/stack-2"},
    SymbolRow{"hand.wave", "outline/hand-finger"},
    SymbolRow{"hand.raised.fill", "outline/hand-stop"},
    SymbolRow{"ant", "outline/bug"},
    SymbolRow{"chevron.left.forwardslash.chevron.right", "outline/code"},
    SymbolRow{"creditcard.fill", "outline/credit-card"},
    SymbolRow{"cup.and.saucer.fill", "outline/coffee"},
    SymbolRow{"envelope", "outline/mail"},
    // The mock menu bar.
    SymbolRow{"wifi", "outline/wifi"},
    SymbolRow{"battery.75percent", "outline/battery-3"},
    // Connected devices.
    SymbolRow{"arrow.triangle.2.circlepath", "outline/reload"},
    SymbolRow{"arrow.triangle.2.circlepath.circle.fill", "outline/refresh-dot"},
    SymbolRow{"wrench.and.screwdriver.fill", "outline/tools"},
    SymbolRow{"wrench.and.screwdriver", "outline/tools"},
    SymbolRow{"bolt.horizontal.circle.fill", "filled/bolt"},
    SymbolRow{"bolt.horizontal", "outline/bolt"},
    SymbolRow{"questionmark.circle.fill", "filled/help-circle"},
    SymbolRow{"battery.100percent.bolt", "outline/battery-charging"},
    SymbolRow{"internaldrive", "outline/database"},
    SymbolRow{"lock.open", "outline/lock-open"},
    SymbolRow{"lock", "outline/lock"},
    SymbolRow{"building.2", "outline/building"},
    SymbolRow{"memorychip", "outline/cpu-2"},
    SymbolRow{"largecircle.fill.circle", "filled/circle-dot"},
    SymbolRow{"doc.badge.plus", "outline/file-plus"},
    SymbolRow{"externaldrive.badge.timemachine", "outline/archive"},
    SymbolRow{"cross.case", "outline/first-aid-kit"},
    SymbolRow{"person.badge.key", "outline/user-shield"},
    SymbolRow{"cable.connector", "outline/plug-connected"},
    SymbolRow{"questionmark.diamond", "outline/help-hexagon"},
    SymbolRow{"iphone.and.arrow.forward", "outline/device-mobile-share"},
    SymbolRow{"exclamationmark.shield", "outline/shield-exclamation"},
    SymbolRow{"arrow.down.app", "outline/download"},
    // The companion application.
    SymbolRow{"macbook.and.iphone", "outline/devices"},
    // The catalogue loading cover's checklist.
    SymbolRow{"circle.inset.filled", "filled/circle-dot"},
    // The device inspector.
    SymbolRow{"sidebar.right", "outline/layout-sidebar-right"},
    SymbolRow{"hammer", "outline/tools"},
    SymbolRow{"hammer.circle", "outline/tools"},
    SymbolRow{"hammer.circle.fill", "outline/tools"},
    SymbolRow{"train.side.front.car", "outline/git-branch"},
    SymbolRow{"antenna.radiowaves.left.and.right", "outline/wifi"},
    SymbolRow{"doc.text", "outline/list"},
    SymbolRow{"hand.tap", "outline/hand-finger"},
    // Welcome and initial setup.
    SymbolRow{"arrow.down.to.line", "outline/download"},
    SymbolRow{"rectangle.stack.fill", "outline/app-window"},
    SymbolRow{"square.stack.3d.down.right", "outline/stack-3"},
    SymbolRow{"square.stack.3d.down.right.fill", "outline/stack-3"},
    SymbolRow{"folder.fill", "outline/folder"},
    SymbolRow{"paintpalette.fill", "outline/brush"},
    SymbolRow{"iphone.gen3", "outline/device-mobile"},
    SymbolRow{"externaldrive.fill", "outline/server"},
    SymbolRow{"square.grid.2x2.fill", "outline/layout-grid"},
    // The interface and appearance pages.
    SymbolRow{"exclamationmark.circle", "filled/alert-circle"},
    SymbolRow{"app.badge", "outline/bell-ringing"},
    SymbolRow{"rectangle.compress.vertical", "outline/arrows-sort"},
    SymbolRow{"menubar.rectangle", "outline/app-window"},
    SymbolRow{"circle.lefthalf.filled", "filled/circle-dot"},
    SymbolRow{"circle.lefthalf.striped.horizontal", "outline/gauge"},
    SymbolRow{"sun.min", "outline/circle-minus"},
    SymbolRow{"sun.max", "outline/circle-plus"},
    SymbolRow{"photo.on.rectangle", "outline/photo"},
    SymbolRow{"photo.badge.plus", "outline/photo"},
    // Catalogue, storage, processing and notification settings.
    SymbolRow{"testtube.2", "outline/test-pipe"},
    SymbolRow{"square.dashed", "outline/square-dashed"},
    SymbolRow{"folder.badge.gearshape", "outline/folder-cog"},
    SymbolRow{"externaldrive.badge.checkmark", "outline/database-check"},
    SymbolRow{"doc.zipper", "outline/file-zip"},
    SymbolRow{"icloud", "outline/cloud"},
    SymbolRow{"icloud.slash", "outline/cloud-off"},
    SymbolRow{"key.fill", "filled/key"},
    SymbolRow{"bell.and.waves.left.and.right", "outline/bell-ringing-2"},
    SymbolRow{"paperplane.fill", "filled/send"},
    SymbolRow{"paperplane", "outline/send"},
    SymbolRow{"bubble.left.and.bubble.right.fill", "outline/messages"},
    SymbolRow{"eye", "outline/eye"},
    SymbolRow{"eye.slash", "outline/eye-off"},
    // The automation and connected-devices settings pages.
    SymbolRow{"bolt.circle.fill", "filled/bolt"},
    SymbolRow{"bolt.slash.circle", "outline/bolt-off"},
    SymbolRow{"person.crop.circle.badge.clock", "outline/user-circle"},
    SymbolRow{"arrow.up.forward.app", "outline/external-link"},
    SymbolRow{"target", "outline/target"},
    // Plans.
    SymbolRow{"sparkles", "outline/sparkles"},
    SymbolRow{"slider.horizontal.3", "outline/adjustments-horizontal"},
    SymbolRow{"archivebox", "outline/archive"},
    SymbolRow{"hourglass", "outline/hourglass"},
    SymbolRow{"exclamationmark.bubble", "outline/message-exclamation"},
    SymbolRow{"chevron.up", "outline/chevron-up"},
    SymbolRow{"sparkle.magnifyingglass", "outline/zoom-scan"},
    SymbolRow{"plus", "outline/plus"},
    // The devices page's guide and strips.
    SymbolRow{"iphone.gen1", "outline/device-mobile"},
    SymbolRow{"ipad.homebutton", "outline/device-tablet"},
    SymbolRow{"iphone.slash", "outline/device-mobile-off"},
    SymbolRow{"dot.radiowaves.left.and.right", "outline/broadcast"},
    SymbolRow{"cable.connector.horizontal", "outline/plug"},
};

} // namespace

namespace SymbolCatalog {

// Scans the table from the top and compares whole names, case included. The first match wins, so a
// second row for the same symbol further down would have no effect. The path is only put together
// here; whether the resource exists shows when pixmap opens it.
std::optional<QString> resourcePath(QStringView symbolName)
{
    for (const SymbolRow& row : symbolRows) {
        if (symbolName == QLatin1StringView(row.symbol))
            return QStringLiteral(":/icons/%1.svg").arg(QLatin1StringView(row.icon));
    }
    return std::nullopt;
}

// Lists the names in table order, straight from the rows and without checking that their icons
// load.
QStringList knownNames()
{
    QStringList names;
    for (const SymbolRow& row : symbolRows)
        names.append(QString::fromLatin1(row.symbol));
    return names;
}

// The key holds everything that changes the pixels: name, colour with its alpha, logical side and
// pixel ratio. For "xmark" in opaque red at side 16 and ratio 2 it reads
// "symbol:xmark:ffff0000:16:2". Any further input to the drawing has to join the key, or calls
// that differ only in that input would get each other's pixmaps. QPixmapCache belongs to the main
// thread, so this function does too.
QPixmap pixmap(QStringView symbolName, const QColor& color, int side, qreal pixelRatio)
{
    // A page shows the same few symbols in many places and paints them again on every
    // change: each colour and size is drawn from its file once.
    const QString key =
        QStringLiteral("symbol:%1:%2:%3:%4").arg(symbolName).arg(color.rgba(), 0, 16).arg(side).arg(pixelRatio);
    QPixmap cached;
    // The cache may drop entries when it is full; a miss just means that the symbol is rendered
    // again.
    if (QPixmapCache::find(key, &cached))
        return cached;
    // Rounds up so that a fractional ratio does not lose the last pixels: side 18 at 1.25 is 22.5
    // and becomes 23. The lower bound of 1 keeps a side of 0 or less from producing a null pixmap,
    // which a painter cannot open.
    const int pixels = std::max(1, int(std::ceil(side * pixelRatio)));
    QPixmap result(pixels, pixels);
    // Has to be set before the painter opens, because it makes the painter work in logical units.
    // The target rectangle below is therefore given in `side`, not in `pixels`.
    result.setDevicePixelRatio(pixelRatio);
    // New pixmaps start with undefined contents. Clearing here also serves the early returns
    // below, which hand out this same pixmap without drawing on it.
    result.fill(Qt::transparent);
    const std::optional<QString> path = resourcePath(symbolName);
    // This return and the two failure returns below skip the cache, so a name that does not
    // resolve is looked up again on each call, and a failure is not kept as if it were a finished
    // symbol.
    if (!path)
        return result;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QByteArray svg = file.readAll();
    // The colour goes in as text, so this must happen before QSvgRenderer parses the data. HexRgb
    // writes "#rrggbb" and leaves the alpha out; the painter's opacity brings it back when
    // drawing. Parts of an icon that do not use the word keep their own colours.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return result;
    {
        // The inner block ends the painter before the pixmap goes into the cache, so what is
        // stored is finished and no longer being painted on.
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        // Applies the alpha that the hex colour left out: red at half alpha is drawn as "#ff0000"
        // at an opacity of about 0.5.
        painter.setOpacity(color.alphaF());
        // Stretches the icon's view box over the full logical square. When the pixel count was
        // rounded up, the sliver beyond it stays transparent.
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    QPixmapCache::insert(key, result);
    return result;
}

QPixmap pixmap(const SymbolName& name, const QColor& color, int side, qreal pixelRatio)
{
    // The name holds 8-bit text while the other overload takes a UTF-16 view, hence the
    // conversion. The temporary string lives until the call returns, and the cache key copies the
    // characters, so the view does not outlast it.
    return pixmap(QStringView(name.toString()), color, side, pixelRatio);
}

// The colour is baked into the pixmaps, so an icon has to be built again when its colour changes.
// An unknown name gives an icon made of transparent pixmaps, not a null icon.
QIcon icon(const SymbolName& name, const QColor& color)
{
    QIcon icon;
    // Rendered at pixel ratio 1, so the sides are real pixel sizes. QIcon picks from them for the
    // size it is asked for; on a display with ratio 2, the 48 pixel version can serve a 24-point
    // icon. Each size has its own cache entry.
    for (int side : {16, 24, 32, 48})
        icon.addPixmap(pixmap(name, color, side));
    return icon;
}

} // namespace SymbolCatalog

#include "Shell/Kit/SymbolCatalog.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

namespace {

struct SymbolRow
{
    const char* symbol;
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
    // The catalogue: devices, marks, facets, sort and the download control.
    SymbolRow{"iphone", "outline/device-mobile"},
    SymbolRow{"ipad", "outline/device-tablet"},
    SymbolRow{"ipodtouch", "outline/device-mobile"},
    SymbolRow{"appletv", "outline/device-tv"},
    SymbolRow{"homepod", "outline/device-speaker"},
    SymbolRow{"visionpro", "outline/device-vision-pro"},
    SymbolRow{"laptopcomputer", "outline/device-laptop"},
    SymbolRow{"macbook", "outline/device-laptop"},
    SymbolRow{"cpu", "outline/cpu"},
    SymbolRow{"circle", "outline/circle"},
    SymbolRow{"arrow.down", "outline/arrow-down"},
    SymbolRow{"chevron.down", "outline/chevron-down"},
    SymbolRow{"tray.full", "outline/archive"},
    SymbolRow{"checkmark.seal", "outline/rosette-discount-check"},
    SymbolRow{"checkmark.seal.fill", "filled/rosette-discount-check"},
    SymbolRow{"clock.badge.xmark", "outline/clock-x"},
    SymbolRow{"number", "outline/hash"},
    SymbolRow{"calendar", "outline/calendar"},
    SymbolRow{"arrow.up.arrow.down", "outline/arrows-sort"},
    SymbolRow{"xmark.circle.fill", "filled/circle-x"},
    SymbolRow{"ellipsis.circle", "outline/dots-circle-horizontal"},
    SymbolRow{"exclamationmark.triangle", "outline/alert-triangle"},
    SymbolRow{"sidebar.trailing", "outline/layout-sidebar-right"},
    SymbolRow{"wifi.exclamationmark", "outline/wifi-off"},
    SymbolRow{"arrow.up.circle.fill", "filled/circle-arrow-up"},
    SymbolRow{"arrow.down.circle.dotted", "outline/progress-down"},
    SymbolRow{"questionmark.circle", "outline/help-circle"},
    SymbolRow{"clock", "outline/clock"},
    SymbolRow{"checkmark.shield", "outline/shield-check"},
    SymbolRow{"minus.circle", "outline/circle-minus"},
    SymbolRow{"plus.circle", "outline/circle-plus"},
    SymbolRow{"doc.on.doc", "outline/copy"},
    // The mock menu bar.
    SymbolRow{"wifi", "outline/wifi"},
    SymbolRow{"battery.75percent", "outline/battery-3"},
};

} // namespace

namespace SymbolCatalog {

std::optional<QString> resourcePath(QStringView symbolName)
{
    for (const SymbolRow& row : symbolRows) {
        if (symbolName == QLatin1StringView(row.symbol))
            return QStringLiteral(":/icons/%1.svg").arg(QLatin1StringView(row.icon));
    }
    return std::nullopt;
}

QStringList knownNames()
{
    QStringList names;
    for (const SymbolRow& row : symbolRows)
        names.append(QString::fromLatin1(row.symbol));
    return names;
}

QPixmap pixmap(QStringView symbolName, const QColor& color, int side, qreal pixelRatio)
{
    const int pixels = std::max(1, int(std::ceil(side * pixelRatio)));
    QPixmap result(pixels, pixels);
    result.setDevicePixelRatio(pixelRatio);
    result.fill(Qt::transparent);
    const std::optional<QString> path = resourcePath(symbolName);
    if (!path)
        return result;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return result;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(0, 0, side, side));
    return result;
}

QPixmap pixmap(const SymbolName& name, const QColor& color, int side, qreal pixelRatio)
{
    return pixmap(QStringView(name.toString()), color, side, pixelRatio);
}

QIcon icon(const SymbolName& name, const QColor& color)
{
    QIcon icon;
    for (int side : {16, 24, 32, 48})
        icon.addPixmap(pixmap(name, color, side));
    return icon;
}

} // namespace SymbolCatalog

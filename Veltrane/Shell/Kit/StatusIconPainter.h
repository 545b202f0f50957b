#pragma once

#include "Settings/StatusBarIconStyle.h"
#include "Shell/Kit/MenuBarActivity.h"

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The status icon, drawn rather than loaded: a device with a download arrow while idle, a
// progress ring with the arrow while downloads run; monochrome (a mask the tray tints) or
// on a tile in the theme's tint. All lengths scale with the 18-point glyph rectangle.
namespace StatusIconPainter {

inline constexpr double iconSide = 18;

// The end angle, in radians, of the progress arc (starting at -pi/2, the top): none when
// there is no fraction or it is not above 0; a fraction of 0.02 or less shows 0.02 of a
// turn; above 1 a full turn.
std::optional<double> progressArcEnd(const std::optional<double>& fraction);

// Each reports whether it drew: false without an active painter.
bool drawTemplateStatusGlyph(QPainter* painter, const MenuBarActivity& activity, const QRectF& rect);
bool drawColoredStatusGlyph(QPainter* painter, const MenuBarActivity& activity, const QColor& tint, const QRectF& rect);
void drawStatusTile(QPainter* painter, const QColor& tint, const QRectF& rect);

// Drawn on demand at every size the tray asks for; the monochrome icon is a mask.
QIcon makeStatusBarIcon(StatusBarIconStyle style, const MenuBarActivity& activity, const QColor& tint);

// "Veltrane" while idle; "statusbar.accessibility.working" without a fraction; otherwise
// "statusbar.accessibility.progress %lld" with the percentage rounded half away from zero.
QString statusIconAccessibilityText(const MenuBarActivity& activity);

} // namespace StatusIconPainter

#pragma once

#include <QColor>
#include <QFont>

class QPainter;
class QRectF;

namespace Statuslet {

// The widget's colours in light and dark: an opaque fill (the desktop behind a frameless
// window is not blended without a compositor), the label colours and the warning orange.
struct WidgetColors
{
    QColor background;
    QColor primary;
    QColor secondary;
    QColor orange;

    static WidgetColors forScheme(bool dark);
};

// The text styles of the widget, in pixels so that every screen shows the same layout.
namespace WidgetFonts {
QFont caption();  // the header
QFont caption2(); // title rows and footer
QFont title2();   // the in-progress headline
QFont title3();   // the updates headline
QFont callout();  // the up-to-date headline, the empty notice
} // namespace WidgetFonts

// The few symbols the widget shows, drawn as paths so that the program needs no image files.
enum class Symbol {
    arrowDownCircleFill,     // header
    externalDrive,           // library count
    exclamationMarkTriangle, // failed count
    clockArrowCirclePath,    // empty state
};

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color);

} // namespace Statuslet

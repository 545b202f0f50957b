/*
 * Holds the look of the widget: two fixed palettes, fonts built by one helper, and symbols painted
 * from vector shapes at the size of the box they are given.
 */
#include "Statuslet/WidgetStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace Statuslet {

WidgetColors WidgetColors::forScheme(bool dark)
{
    // The values follow the member order of WidgetColors (background, primary, secondary, orange).
    // All four have the same type, so a reordered struct would still compile with the colours
    // swapped.
    if (dark)
        return {QColor(44, 44, 46), QColor(245, 245, 247), QColor(158, 158, 164), QColor(255, 159, 10)};
    return {QColor(236, 236, 240), QColor(29, 29, 31), QColor(108, 108, 114), QColor(214, 112, 0)};
}

namespace WidgetFonts {

namespace {
// Starts from the application's default font, so the family follows the system while size and
// weight are fixed.
QFont sized(int pixels, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}
} // namespace

QFont caption()
{
    return sized(11, QFont::DemiBold);
}
QFont caption2()
{
    return sized(10, QFont::Normal);
}
QFont title2()
{
    return sized(18, QFont::Bold);
}
QFont title3()
{
    return sized(16, QFont::Bold);
}
QFont callout()
{
    return sized(13, QFont::Medium);
}

} // namespace WidgetFonts

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Every symbol is drawn on a 24 × 24 grid, centred in the box.
    const qreal side = qMin(box.width(), box.height());
    painter.translate(box.center());
    painter.scale(side / 24.0, side / 24.0);
    painter.translate(-12, -12);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (symbol) {
    case Symbol::arrowDownCircleFill: {
        QPainterPath circle;
        circle.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPath arrow;
        arrow.moveTo(12, 7);
        arrow.lineTo(12, 16.5);
        arrow.moveTo(8, 12.5);
        arrow.lineTo(12, 16.5);
        arrow.lineTo(16, 12.5);
        QPainterPathStroker stroker;
        stroker.setWidth(2.2);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        // The arrow is cut out of the disc, so the background shows through it. Open lines have no
        // area to subtract, which is why the stroker first turns them into an outline.
        painter.fillPath(circle.subtracted(stroker.createStroke(arrow)), color);
        break;
    }
    case Symbol::externalDrive: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(3, 6, 18, 12), 3, 3);
        painter.drawLine(QPointF(3, 13), QPointF(21, 13));
        painter.drawPoint(QPointF(16.5, 15.5));
        break;
    }
    case Symbol::exclamationMarkTriangle: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath triangle;
        triangle.moveTo(12, 3.5);
        triangle.lineTo(21.5, 20);
        triangle.lineTo(2.5, 20);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.drawLine(QPointF(12, 9.5), QPointF(12, 13.5));
        painter.drawPoint(QPointF(12, 16.8));
        break;
    }
    case Symbol::clockArrowCirclePath: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc
        // starts at 100°, just left of the top, and runs 300°, leaving a gap of 60° at the upper
        // right.
        painter.drawArc(QRectF(3, 3, 18, 18), 100 * 16, 300 * 16);
        painter.drawLine(QPointF(12, 7.5), QPointF(12, 12));
        painter.drawLine(QPointF(12, 12), QPointF(15, 14));
        // The arrow head at the open end of the circle.
        painter.drawLine(QPointF(10.4, 3.1), QPointF(7.5, 1.5));
        painter.drawLine(QPointF(10.4, 3.1), QPointF(8.6, 5.9));
        break;
    }
    }
    painter.restore();
}

} // namespace Statuslet

/*
 * Draws the status icon as vectors and hands it out as a QIcon that repaints itself at the
 * requested size. makeStatusBarIcon wraps a StatusIconEngine, whose paint scales the painter so
 * that the drawing works in an 18 by 18 square whatever the pixel size. The style then picks the
 * template or the coloured function; both end in drawGlyph, and the coloured one lays
 * drawStatusTile underneath first. statusIconAccessibilityText puts the same activity into words
 * without a painter.
 */
#include "Shell/Kit/StatusIconPainter.h"

#include "Shell/Kit/ColorBlend.h"
#include "Support/L10n/L10n.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

QPen strokePen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The glyph in `g`, in `color`. `bodyInset` and `ringInset` differ between the two styles.
void drawGlyph(QPainter& painter, const MenuBarActivity& activity, const QRectF& g, const QColor& color,
               double lineWidth, double bodyInset, double ringInset, double trackOpacity)
{
    // The glyph's unit: 1 for a height of 18, about 0.74 for the 13.4 high rectangle of the
    // coloured style. Line width and insets arrive ready-made and are not multiplied by it.
    const double s = g.height() / 18;
    const QPointF c = g.center();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!activity.transferring) {
        QRectF body(0, 0, 11.2 * s, 16.4 * s);
        body.moveCenter(c);
        // The stroke is centred on the path, so an inset of half its width keeps the outer edge at
        // 11.2 by 16.4 units. In the template style 0.75 leaves a 9.7 by 14.9 path, and the 1.5
        // line fills it out again.
        body = body.adjusted(bodyInset, bodyInset, -bodyInset, -bodyInset);
        painter.setPen(strokePen(color, lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(body, 3.1 * s, 3.1 * s);
        QPainterPath earpiece;
        earpiece.addRoundedRect(QRectF(c.x() - 1.6 * s, body.top() + 1.55 * s, 3.2 * s, 1.3 * s), 0.65 * s, 0.65 * s);
        painter.fillPath(earpiece, color);
        const double y2 = body.bottom() - 3.2 * s;
        QPainterPath arrow;
        arrow.moveTo(c.x(), body.top() + 4.6 * s);
        arrow.lineTo(c.x(), y2);
        arrow.moveTo(c.x() - 2.3 * s, y2 - 2.3 * s);
        arrow.lineTo(c.x(), y2);
        arrow.lineTo(c.x() + 2.3 * s, y2 - 2.3 * s);
        painter.strokePath(arrow, strokePen(color, lineWidth));
        return;
    }
    // Half the line lies outside the radius, so ringInset takes a whole line width off the
    // diameter. Template style: (18 - 1.5) / 2 - 0.25 = 8, and the line reaches out to 8.75 of the
    // 9 available.
    const double r = (std::min(g.height(), g.width()) - ringInset) * 0.5 - 0.25 * s;
    const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QColor track = color;
    track.setAlphaF(float(color.alphaF() * trackOpacity));
    painter.setPen(strokePen(track, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    if (const std::optional<double> end = StatusIconPainter::progressArcEnd(activity.fraction)) {
        // Qt's angles run counter-clockwise in 1/16 degree; the design's run clockwise on
        // a y-down canvas, from -pi/2 (the top).
        const double sweep = *end + pi / 2;
        // arcMoveTo puts the path on the top of the circle; without it arcTo would first draw a
        // line from the path's origin. A fraction of 0.25 ends at angle 0, so the sweep is pi / 2
        // and arcTo gets -90 degrees: clockwise from the top to the right-hand side.
        QPainterPath arc;
        arc.arcMoveTo(circle, 90);
        arc.arcTo(circle, 90, -sweep * 180 / pi);
        painter.strokePath(arc, strokePen(color, lineWidth));
    }
    QPainterPath arrow;
    arrow.moveTo(c.x(), c.y() - 4.1 * s);
    arrow.lineTo(c.x(), c.y() + 4 * s);
    arrow.moveTo(c.x() - 2.6 * s, c.y() + 4 * s - 2.6 * s);
    arrow.lineTo(c.x(), c.y() + 4 * s);
    arrow.lineTo(c.x() + 2.6 * s, c.y() + 4 * s - 2.6 * s);
    painter.strokePath(arrow, strokePen(color, lineWidth));
}

// Keeps its own copies of style, activity and tint, so an icon goes on showing the state it was
// made with; a change needs a new icon.
class StatusIconEngine : public QIconEngine
{
public:
    StatusIconEngine(StatusBarIconStyle style, MenuBarActivity activity, QColor tint)
        : m_style(style), m_activity(activity), m_tint(tint)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        // The shorter side sets the scale, so the drawing stays square: 44 by 36 gives 2, with the
        // spare width left on the right. Translating before scaling keeps the corner's offset
        // unscaled.
        const double scale = std::min(rect.width(), rect.height()) / StatusIconPainter::iconSide;
        painter->translate(rect.topLeft());
        painter->scale(scale, scale);
        const QRectF r(0, 0, StatusIconPainter::iconSide, StatusIconPainter::iconSide);
        if (m_style == StatusBarIconStyle::monochrome)
            StatusIconPainter::drawTemplateStatusGlyph(painter, m_activity, r);
        else
            StatusIconPainter::drawColoredStatusGlyph(painter, m_activity, m_tint, r);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap has undefined contents, so it is cleared before the painter opens on it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new StatusIconEngine(m_style, m_activity, m_tint); }

private:
    StatusBarIconStyle m_style;
    MenuBarActivity m_activity;
    QColor m_tint;
};

} // namespace

namespace StatusIconPainter {

std::optional<double> progressArcEnd(const std::optional<double>& fraction)
{
    // The negated comparison turns NaN away as well as zero and negative values.
    if (!fraction || !(*fraction > 0))
        return std::nullopt;
    const double f = *fraction <= 0.02 ? 0.02 : std::min(*fraction, 1.0);
    return -pi / 2 + f * 2 * pi;
}

bool drawTemplateStatusGlyph(QPainter* painter, const MenuBarActivity& activity, const QRectF& rect)
{
    if (!painter || !painter->isActive())
        return false;
    painter->save();
    drawGlyph(*painter, activity, rect, Qt::black, 1.5, 0.75, 1.5, 0.30);
    painter->restore();
    return true;
}

bool drawColoredStatusGlyph(QPainter* painter, const MenuBarActivity& activity, const QColor& tint, const QRectF& rect)
{
    if (!painter || !painter->isActive())
        return false;
    drawStatusTile(painter, tint, rect);
    const QRectF g = rect.adjusted(2.3, 2.3, -2.3, -2.3);
    // For the 18-unit square g is 13.4 wide, a ratio of 0.744, so the floor of 0.8 applies and the
    // line is 1.2 wide. The 2.3 border does not grow with rect; the engine scales the painter
    // instead.
    const double lineWidth = std::max(0.8, g.width() / rect.width()) * 1.5;
    painter->save();
    drawGlyph(*painter, activity, g, Qt::white, lineWidth, lineWidth / 2, lineWidth, 0.38);
    painter->restore();
    return true;
}

void drawStatusTile(QPainter* painter, const QColor& tint, const QRectF& rect)
{
    if (!painter || !painter->isActive())
        return;
    // The half unit of margin holds the outer half of the 0.75 outline, so the edge of rect does
    // not cut it.
    const QRectF t = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(t, 4.4, 4.4);
    const QColor top = tint.toRgb();
    const QColor bottom = blendColor(Qt::black, top, 0.35);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(t.center().x(), t.top(), t.center().x(), t.bottom());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter->fillPath(shape, gradient);
    painter->strokePath(shape, QPen(QColor::fromRgbF(1, 1, 1, 0.22f), 0.75));
    painter->restore();
}

QIcon makeStatusBarIcon(StatusBarIconStyle style, const MenuBarActivity& activity, const QColor& tint)
{
    // The QIcon takes ownership of the engine.
    QIcon icon(new StatusIconEngine(style, activity, tint));
    icon.setIsMask(style == StatusBarIconStyle::monochrome);
    return icon;
}

QString statusIconAccessibilityText(const MenuBarActivity& activity)
{
    if (!activity.transferring)
        return QStringLiteral("Veltrane");
    if (!activity.fraction)
        return L10n::tr(QStringLiteral("statusbar.accessibility.working"));
    // A fraction that is not finite counts as 0. A finite one can still exceed qint64, where the
    // conversion would be undefined, so the clamp comes before the cast. Unlike the arc, the text
    // does not stop at a full turn: 1.5 reads as 150.
    const double percent = std::isfinite(*activity.fraction) ? std::round(*activity.fraction * 100) : 0;
    return L10n::tr(QStringLiteral("statusbar.accessibility.progress %lld"), qint64(std::clamp(percent, -1e15, 1e15)));
}

} // namespace StatusIconPainter

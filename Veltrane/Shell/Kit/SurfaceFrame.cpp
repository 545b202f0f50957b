/*
 * Paints a rounded surface behind a widget's content. The constructor reserves the shadow's
 * margins as contents margins, so a layout stays inside shapeRect; paintEvent then draws shadow,
 * fill and border in that order. The style is worked out anew for each paint, so a repaint picks
 * up the current environment and tint.
 */
#include "Shell/Kit/SurfaceFrame.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

SurfaceFrame::SurfaceFrame(Kind kind, double cornerRadius, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_cornerRadius(cornerRadius)
{
    setAttribute(Qt::WA_StyledBackground, false);
    const QMargins margins = shadowMargins();
    setContentsMargins(margins);
}

void SurfaceFrame::setTint(const std::optional<QColor>& tint)
{
    // The tint only affects the border colour, so a repaint is enough and the margins stay as they
    // are.
    m_tint = tint;
    update();
}

SurfaceStyle SurfaceFrame::currentStyle() const
{
    const KitEnvironment environment = KitEnvironment::of(this);
    return m_kind == Kind::card ? SurfaceStyle::card(environment) : SurfaceStyle::chrome(environment, m_tint);
}

QMargins SurfaceFrame::shadowMargins() const
{
    if (m_kind == Kind::card)
        return {};
    // Room for the blur around the shape and the offset below it.
    const int blur = int(std::ceil(SurfaceStyle::chrome({}, std::nullopt).shadowBlur / 2));
    // The default environment will do here, since blur and offset do not depend on it. A blur of
    // 14 and an offset of 5 give margins of 7 on three sides and 12 below.
    const int offset = int(std::ceil(SurfaceStyle::chrome({}, std::nullopt).shadowOffsetY));
    return {blur, blur, blur, blur + offset};
}

QRectF SurfaceFrame::shapeRect() const
{
    return QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
}

void SurfaceFrame::paintEvent(QPaintEvent*)
{
    const SurfaceStyle style = currentStyle();
    const QRectF shape = shapeRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (style.shadow.alpha() > 0) {
        // A soft shadow: the shape spread in fading rings over half the blur radius.
        const int steps = 6;
        for (int i = steps; i >= 1; --i) {
            // Goes from the widest ring inwards, each at a sixth of the shadow's opacity. The
            // rings overlap, so the shadow builds up towards the shape; with a blur of 14 they
            // reach out from 7 down to about 1.2.
            const double grow = style.shadowBlur / 2 * i / steps;
            QPainterPath ring;
            ring.addRoundedRect(shape.translated(0, style.shadowOffsetY).adjusted(-grow, -grow, grow, grow),
                                m_cornerRadius + grow, m_cornerRadius + grow);
            painter.fillPath(ring, withOpacity(style.shadow, 1.0 / steps));
        }
    }
    QPainterPath path;
    path.addRoundedRect(shape, m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, style.fill);
    QPainterPath border;
    // Half a unit inwards puts the whole 1-wide line inside the shape, and the radius shrinks with
    // it to keep the corners concentric.
    border.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius - 0.5, m_cornerRadius - 0.5);
    painter.strokePath(border, QPen(style.border, 1));
}

/*
 * Draws the emblem in proportions of the tile's side, so one set of numbers serves any size. The
 * widget's paint event and the static render share the same steps: the shadow first, then the tile
 * over it, inset by a margin that leaves the shadow room. The widget keeps the colours now on
 * screen apart from its theme; a theme change starts an animation that moves them to the new
 * theme's colours and repaints at each step, while render takes the theme's colours at once.
 */
#include "Shell/Kit/AppGlyphIcon.h"

#include "Settings/ThemePalette.h"
#include "Shell/Kit/ColorBlend.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

QColor alpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

QColor mix(const QColor& from, const QColor& to, double t)
{
    return blendColor(to, from, t);
}

void paintGlyph(QPainter& painter, const QRectF& canvas, const QColor& secondary)
{
    // Glyph coordinates are fractions of the shorter side, measured from the top left corner: on a
    // canvas of 512 the arrow's shaft starts at (238, 149) and is 36 wide and 90 high.
    const double u = std::min(canvas.width(), canvas.height());
    const auto at = [&](double x, double y) { return canvas.topLeft() + QPointF(x * u, y * u); };
    const auto rect = [&](double x, double y, double w, double h) { return QRectF(at(x, y), QSizeF(w * u, h * u)); };
    QPainterPath glyph;
    glyph.addRoundedRect(rect(0.46484375, 0.291015625, 0.0703125, 0.17578125), 0.025390625 * u, 0.025390625 * u);
    QPainterPath head;
    head.moveTo(at(0.37109375, 0.44140625));
    head.lineTo(at(0.62890625, 0.44140625));
    head.lineTo(at(0.5, 0.59765625));
    head.closeSubpath();
    glyph.addPath(head);
    glyph.addRoundedRect(rect(0.3671875, 0.634765625, 0.265625, 0.044921875), 0.0224609375 * u, 0.0224609375 * u);
    // The shaft ends at 0.467, below the head's top edge at 0.441. Winding fill keeps that overlap
    // solid; the default odd-even rule would leave a hole there.
    glyph.setFillRule(Qt::WindingFill);
    QLinearGradient fill(at(0.5, 0.283203125), at(0.5, 0.68359375));
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, QColor::fromRgbF(0.84f, 0.90f, 1.0f));
    painter.fillPath(glyph, fill);
    QPainterPath lights;
    for (double x : {0.4375, 0.4853515625, 0.533203125})
        lights.addRoundedRect(rect(x, 0.681640625, 0.029296875, 0.029296875), 0.0107421875 * u, 0.0107421875 * u);
    painter.fillPath(lights, secondary);
}

// A soft shadow: the tile's shape in the primary colour spread over 0.19 S in fading
// rings, moved down by 0.09 S.
void paintShadow(QPainter& painter, const QRectF& tile, const QColor& primary, double strength)
{
    // Written as a negation so that a NaN strength also draws nothing.
    if (!(strength > 0))
        return;
    const double side = tile.width();
    const double radius = 0.19 * side;
    const int steps = 8;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Each ring is a full shape, so the layers add up towards the tile. At strength 1 a layer has
    // opacity 1/12, and where all eight overlap they reach about 0.5.
    for (int i = steps; i >= 1; --i) {
        const double grow = radius * i / steps;
        QPainterPath ring;
        ring.addRoundedRect(tile.translated(0, 0.09 * side).adjusted(-grow, -grow, grow, grow),
                            AppGlyphIcon::cornerRadius(side) + grow, AppGlyphIcon::cornerRadius(side) + grow);
        painter.fillPath(ring, alpha(primary, std::min(strength, 1.0) / (steps * 1.5)));
    }
    painter.restore();
}

} // namespace

AppGlyphIcon::AppGlyphIcon(AppTheme theme, ColorScheme scheme, double side, double shadowStrength, QWidget* parent)
    : QWidget(parent),
      m_theme(theme),
      m_scheme(scheme),
      m_side(side),
      m_shadowStrength(shadowStrength),
      m_primary(primaryColor(theme)),
      m_secondary(secondaryColor(theme))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_fade.setDuration(250);
    m_fade.setEasingCurve(QEasingCurve::InOutQuad);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        m_primary = mix(m_fromPrimary, primaryColor(m_theme), t);
        m_secondary = mix(m_fromSecondary, secondaryColor(m_theme), t);
        update();
    });
}

QColor AppGlyphIcon::primaryColor(AppTheme theme)
{
    return ThemePalette::accentRGB(theme).toColor();
}

QColor AppGlyphIcon::secondaryColor(AppTheme theme)
{
    return ThemePalette::secondaryRGB(theme).toColor();
}

double AppGlyphIcon::borderWidth(double side)
{
    // The lower limit takes over for sides below about 83.
    return std::max(0.006 * side, 0.5);
}

int AppGlyphIcon::shadowMargin(double side)
{
    // The widest ring grows by 0.19 of the side and sits 0.09 lower, so the bottom edge needs the
    // sum; the other edges get the same. A side of 64 gives 17.92, rounded up to 18, and a widget
    // of 100.
    return int(std::ceil(0.19 * side + 0.09 * side));
}

void AppGlyphIcon::paintTile(QPainter& painter, const QRectF& tile, const QColor& primary, const QColor& secondary,
                             ColorScheme scheme)
{
    const double s = tile.width();
    const double k = cornerRadius(s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(tile, k, k);
    QLinearGradient base(tile.topLeft(), tile.bottomLeft());
    base.setColorAt(0, alpha(primary, scheme == ColorScheme::dark ? 0.95 : 1));
    base.setColorAt(0.5, primary);
    base.setColorAt(1, blendColor(Qt::black, primary, 0.42));
    painter.fillPath(shape, base);
    QLinearGradient gloss(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
    gloss.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.28f));
    // The gloss ends at the tile's middle; its last, transparent colour carries on below, so only
    // the upper half is lightened.
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(shape, gloss);
    // The glow: a disc of a quarter of the area, softened by a radial falloff of 0.14 S.
    const double glowRadius = s / 4 + 0.14 * s;
    QRadialGradient glow(tile.center(), glowRadius);
    glow.setColorAt(0, alpha(secondary, 0.3));
    // For a side of 100 the radius is 39 and this stop lies at 25 / 39 * 0.6 = 0.385, which is 15
    // from the centre.
    glow.setColorAt((s / 4) / glowRadius * 0.6, alpha(secondary, 0.24));
    glow.setColorAt(1, alpha(secondary, 0));
    painter.setClipPath(shape);
    painter.fillRect(tile, glow);
    painter.setClipping(false);
    paintGlyph(painter, tile, secondary);
    const double line = borderWidth(s);
    QPainterPath border;
    // A stroke is centred on its path, so moving the path in by half the line keeps the border
    // inside the tile, and the smaller radius keeps its corners parallel to the tile's.
    border.addRoundedRect(tile.adjusted(line / 2, line / 2, -line / 2, -line / 2), k - line / 2, k - line / 2);
    painter.strokePath(border, QPen(QColor::fromRgbF(1, 1, 1, 0.28f), line));
    painter.restore();
}

QImage AppGlyphIcon::render(AppTheme theme, ColorScheme scheme, double side, double shadowStrength)
{
    const int margin = shadowMargin(side);
    const int extent = int(std::ceil(side)) + 2 * margin;
    QImage image(extent, extent, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the icon does not cover them all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRectF tile(margin, margin, side, side);
    paintShadow(painter, tile, primaryColor(theme), shadowStrength);
    paintTile(painter, tile, primaryColor(theme), secondaryColor(theme), scheme);
    return image;
}

void AppGlyphIcon::setTheme(AppTheme theme)
{
    if (theme == m_theme)
        return;
    // The fade starts from the colours on screen, so a change in the middle of a fade does not
    // jump. They must be stored before start(), because the animation's steps read them.
    m_fromPrimary = m_primary;
    m_fromSecondary = m_secondary;
    m_theme = theme;
    // start() does nothing on a running animation; stopping first makes the fade begin again from
    // 0.
    m_fade.stop();
    m_fade.start();
}

void AppGlyphIcon::setScheme(ColorScheme scheme)
{
    // The scheme changes only the opacity of the tile's top colour, so a repaint is enough and
    // nothing fades.
    m_scheme = scheme;
    update();
}

QSize AppGlyphIcon::sizeHint() const
{
    const int extent = int(std::ceil(m_side)) + 2 * shadowMargin(m_side);
    return {extent, extent};
}

void AppGlyphIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int margin = shadowMargin(m_side);
    const QRectF tile(margin, margin, m_side, m_side);
    paintShadow(painter, tile, m_primary, m_shadowStrength);
    paintTile(painter, tile, m_primary, m_secondary, m_scheme);
}

/*
 * Draws the theme artworks with QPainter. The shapes come from BackdropGeometry, worked out for
 * the given size, and the code here adds only colour, opacity and pen. A theme is first turned
 * into three colours; paintThemeArtwork then hands them to the helper for the chosen artwork. The
 * helpers change the pen and brush freely and set no antialiasing, because paintThemeArtwork
 * saves, prepares and restores the painter around them.
 */
#include "Shell/Kit/ThemeArtworkPainter.h"

#include "Settings/ThemePalette.h"
#include "Shell/Kit/BackdropGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Scales the alpha the colour already has, so fading stacks: a colour at 0.9 drawn in a disc of
// opacity 0.5 ends at 0.45.
QColor fadedBy(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

void paintAurora(QPainter& painter, const QSizeF& size, const ArtworkColors& colors)
{
    for (const BackdropGeometry::AuroraDisc& disc : BackdropGeometry::auroraDiscs(size.width(), size.height())) {
        const QColor base = disc.color == BackdropGeometry::AuroraColor::primary ? colors.primary : colors.secondary;
        QRadialGradient gradient(disc.centre, disc.radius);
        gradient.setColorAt(0, fadedBy(base, disc.opacity));
        // The rim keeps the same colour at alpha 0, so the disc fades out with no visible edge
        // where the filled circle ends.
        gradient.setColorAt(1, fadedBy(base, 0));
        QPainterPath circle;
        circle.addEllipse(disc.centre, disc.radius, disc.radius);
        painter.fillPath(circle, gradient);
    }
}

void paintStrokes(QPainter& painter, const QList<BackdropGeometry::Stroke>& strokes, const QColor& line)
{
    for (const BackdropGeometry::Stroke& stroke : strokes) {
        QPen pen(fadedBy(line, stroke.opacity), stroke.lineWidth);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (stroke.closed)
            painter.drawPolygon(stroke.points);
        else
            painter.drawPolyline(stroke.points);
    }
}

void paintGrid(QPainter& painter, const QSizeF& size, const QColor& line)
{
    constexpr double radius = BackdropGeometry::gridDotDiameter / 2;
    for (const BackdropGeometry::DotLevel& level : BackdropGeometry::gridDots(size.width(), size.height())) {
        // The dots of a level share one opacity, so they are gathered in one path and filled in a
        // single call.
        QPainterPath dots;
        for (const QPointF& centre : level.centres)
            dots.addEllipse(centre, radius, radius);
        painter.fillPath(dots, fadedBy(line, level.opacity));
    }
}

} // namespace

ArtworkColors ArtworkColors::forTheme(AppTheme theme, bool onBanner)
{
    const QColor accent = ThemePalette::accentRGB(theme).toColor();
    const QColor highlight = ThemePalette::secondaryRGB(theme).toColor();
    if (onBanner)
        return {Qt::white, highlight, fadedBy(accent, 0.9)};
    return {accent, accent, highlight};
}

void paintThemeArtwork(QPainter& painter, const QSizeF& size, BackdropArtwork artwork, const ArtworkColors& colors)
{
    // Written as a negated test so that a NaN width or height returns here too.
    if (!(size.width() > 1 && size.height() > 1))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (artwork) {
    case BackdropArtwork::aurora: paintAurora(painter, size, colors); break;
    case BackdropArtwork::waves:
        paintStrokes(painter, BackdropGeometry::wavePolylines(size.width(), size.height()), colors.line);
        break;
    case BackdropArtwork::contours:
        paintStrokes(painter, BackdropGeometry::contourRings(size.width(), size.height()), colors.line);
        break;
    case BackdropArtwork::grid: paintGrid(painter, size, colors.line); break;
    }
    painter.restore();
}

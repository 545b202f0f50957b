/*
 * Paints window and banner backdrops with QPainter and keeps the finished pixmaps in a bounded
 * cache. The paint functions hold no state: the window is a base with an optional layer over it,
 * the banner a gradient, then whatever the choice adds, then a dark scrim. The cache methods turn
 * their inputs into a string key and pass through cached(), which runs a paint function only on a
 * miss. An input that a paint function newly reads must therefore also enter the matching key, or
 * old pixmaps would be served.
 */
#include "Shell/Kit/BackdropRenderer.h"

#include "Settings/ThemePalette.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/ThemeArtworkPainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace {

// Multiplies the alpha the colour already has, so a translucent theme colour stays proportionally
// fainter.
QColor fadedBy(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// Past the radius the gradient repeats its last stop, which is fully clear, so filling the whole
// bounds leaves the rest unchanged.
void paintGlow(QPainter& painter, const QRectF& bounds, const QPointF& centre, double radius, const QColor& color)
{
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, fadedBy(color, 0));
    painter.fillRect(bounds, gradient);
}

// Scaled to fill with its aspect ratio kept, centred, clipped to the bounds.
void paintPictureFilling(QPainter& painter, const QRectF& bounds, const QImage& picture, double opacity)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return;
    // The larger ratio covers both sides: a 1000 x 1000 picture in 1000 x 500 bounds gets scale 1
    // and runs from y -250 to 750, with the overhang clipped.
    const double scale = std::max(bounds.width() / picture.width(), bounds.height() / picture.height());
    const QSizeF drawn(picture.width() * scale, picture.height() * scale);
    const QRectF target(bounds.center().x() - drawn.width() / 2, bounds.center().y() - drawn.height() / 2,
                        drawn.width(), drawn.height());
    // Clip, opacity and render hint are put back afterwards, so later drawing such as the banner's
    // scrim is not affected.
    painter.save();
    painter.setClipRect(bounds);
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    painter.restore();
}

// The choice's part of each cache key; choices with equal identifiers share an entry when the
// other parts match.
QString choiceKey(const BackgroundChoice& choice)
{
    return choice.identifier();
}

} // namespace

namespace BackdropRenderer {

void paintWindowBase(QPainter& painter, const QSizeF& size, const WindowBackdropInputs& inputs)
{
    const QRectF bounds(QPointF(0, 0), size);
    const bool dark = inputs.scheme == ColorScheme::dark;
    const AppTheme theme = inputs.theme;
    // Off uses the plain window colour and returns before any theme colour is read.
    if (inputs.choice == BackgroundChoice::off()) {
        painter.fillRect(bounds, KitStyle::windowBackground(dark));
        return;
    }
    painter.fillRect(bounds, ThemePalette::backgroundRGB(theme, inputs.scheme).toColor());
    if (inputs.choice.kind() == BackgroundChoice::Kind::theme) {
        // The glow radii are fixed lengths, so in a larger window the glows cover a smaller share
        // of it.
        paintGlow(painter, bounds, bounds.topRight(), 720,
                  fadedBy(ThemePalette::secondaryRGB(theme).toColor(), dark ? 0.16 : 0.10));
        paintGlow(painter, bounds, bounds.bottomLeft(), 620,
                  fadedBy(ThemePalette::accentRGB(theme).toColor(), dark ? 0.10 : 0.05));
    }
}

// Also keeps windowLayer() from caching an empty pixmap. While a chosen picture is still loading,
// the answer is false and only the base shows.
bool hasWindowLayer(const WindowBackdropInputs& inputs)
{
    switch (inputs.choice.kind()) {
    case BackgroundChoice::Kind::off:
    case BackgroundChoice::Kind::theme: return false;
    case BackgroundChoice::Kind::image: return !inputs.picture.isNull();
    case BackgroundChoice::Kind::artwork: return true;
    }
    // Reached only by a kind outside the enumerators.
    return false;
}

void paintWindowLayer(QPainter& painter, const QSizeF& size, const WindowBackdropInputs& inputs)
{
    const QRectF bounds(QPointF(0, 0), size);
    switch (inputs.choice.kind()) {
    case BackgroundChoice::Kind::off:
    case BackgroundChoice::Kind::theme: break;
    case BackgroundChoice::Kind::image: paintPictureFilling(painter, bounds, inputs.picture, 1); break;
    case BackgroundChoice::Kind::artwork: {
        // The artwork fades towards the bottom: drawn apart, then masked by a vertical
        // gradient of black, black at 0.55 and black at 0.25.
        QImage layer(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        // An empty size or a failed allocation gives a null image, which cannot be painted on.
        if (layer.isNull())
            break;
        // A new QImage has undefined pixels, and the mask below would keep part of them.
        layer.fill(Qt::transparent);
        {
            // The inner block ends this painter before the layer itself is drawn.
            QPainter artwork(&layer);
            // Dereferencing artwork() relies on the artwork kind always carrying a value.
            paintThemeArtwork(artwork, size, *inputs.choice.artwork(), ArtworkColors::forTheme(inputs.theme, false));
            // From here a fill keeps what is already drawn, multiplied by the alpha of the fill;
            // the black of the mask never shows. A solid pixel at mid height ends with alpha 0.55.
            artwork.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient mask(0, 0, 0, size.height());
            mask.setColorAt(0, QColor(0, 0, 0, 255));
            mask.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, 0.55f));
            mask.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.25f));
            artwork.fillRect(bounds, mask);
        }
        // The masked layer goes out in one draw at the opacity the painter carries, so overlapping
        // shapes inside it do not show through each other.
        painter.drawImage(QPointF(0, 0), layer);
        break;
    }
    }
}

void paintWindowBackdrop(QPainter& painter, const QSizeF& size, const WindowBackdropInputs& inputs)
{
    paintWindowBase(painter, size, inputs);
    if (!hasWindowLayer(inputs))
        return;
    painter.save();
    painter.setOpacity(inputs.intensity);
    paintWindowLayer(painter, size, inputs);
    painter.restore();
}

void paintBannerBackdrop(QPainter& painter, const QSizeF& size, const BannerBackdropInputs& inputs)
{
    const QRectF bounds(QPointF(0, 0), size);
    const QList<QColor> stops = ThemePalette::gradientColors(inputs.theme, inputs.outerScheme);
    QLinearGradient base(bounds.topLeft(), bounds.bottomRight());
    // Spreads the colours evenly: three land at 0, 0.5 and 1. A single colour goes to 0, which
    // avoids dividing by zero.
    for (qsizetype i = 0; i < stops.size(); ++i)
        base.setColorAt(stops.size() > 1 ? double(i) / double(stops.size() - 1) : 0, stops[i]);
    painter.fillRect(bounds, base);
    switch (inputs.choice.kind()) {
    case BackgroundChoice::Kind::off: break;
    case BackgroundChoice::Kind::theme:
        paintGlow(painter, bounds, bounds.topRight(), 420,
                  fadedBy(ThemePalette::secondaryRGB(inputs.theme).toColor(), 0.45));
        break;
    case BackgroundChoice::Kind::image: paintPictureFilling(painter, bounds, inputs.picture, 1); break;
    case BackgroundChoice::Kind::artwork:
        painter.save();
        painter.setOpacity(0.72);
        paintThemeArtwork(painter, size, *inputs.choice.artwork(), ArtworkColors::forTheme(inputs.theme, true));
        painter.restore();
        break;
    }
    // Drawn last for each choice, so it darkens the left side of pictures and artworks as well and
    // fades to nothing at the right edge.
    QLinearGradient scrim(bounds.topLeft(), bounds.topRight());
    scrim.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.34f));
    scrim.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, 0.12f));
    scrim.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(bounds, scrim);
}

} // namespace BackdropRenderer

// Entries are inserted with QCache's default cost of 1, so the maximum cost is a number of
// pixmaps, not of bytes.
BackdropPixmapCache::BackdropPixmapCache(int maximumEntries) : m_pixmaps(maximumEntries) {}

// The key must cover everything that `paint` reads, since a hit returns without calling it.
QPixmap BackdropPixmapCache::cached(const QString& key, const QSize& size, qreal pixelRatio,
                                    const std::function<void(QPainter&)>& paint)
{
    // The cache owns the pointed-to pixmap and may delete it on a later insert, so callers get a
    // copy, which shares its pixels.
    if (const QPixmap* found = m_pixmaps.object(key))
        return *found;
    // Allocated in device pixels but painted in logical units: 200 x 100 at ratio 2 holds 400 x
    // 200 pixels, while the paint functions still see 200 x 100.
    QPixmap pixmap((QSizeF(size) * pixelRatio).toSize());
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    {
        // Painting has to end before the pixmap is copied into the cache and returned.
        QPainter painter(&pixmap);
        paint(painter);
    }
    ++m_renders;
    // QCache takes ownership and may evict other entries, or drop this one at once if it does not
    // fit; the local pixmap is returned, so the caller is served either way.
    m_pixmaps.insert(key, new QPixmap(pixmap));
    return pixmap;
}

QPixmap BackdropPixmapCache::window(const QSize& size, qreal pixelRatio, const WindowBackdropInputs& inputs)
{
    if (size.isEmpty())
        return {};
    // The intensity enters in thousandths, 0.35 as 350, so smaller differences share a pixmap. The
    // picture's cacheKey() differs between a null and a loaded image, so a finished load leads to
    // a new drawing.
    const QString key = QStringLiteral("window|%1x%2@%3|%4|%5|%6|%7|%8")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(pixelRatio)
                            .arg(choiceKey(inputs.choice))
                            .arg(int(inputs.theme))
                            .arg(int(inputs.scheme))
                            .arg(qRound(inputs.intensity * 1000))
                            .arg(inputs.picture.cacheKey());
    // Capturing by reference works because cached() calls the function before it returns and does
    // not keep it.
    return cached(key, size, pixelRatio,
                  [&](QPainter& painter) { BackdropRenderer::paintWindowBackdrop(painter, QSizeF(size), inputs); });
}

// The part comes first, so base and layer of the same inputs get separate entries, also apart from
// those of window() and banner().
QString BackdropPixmapCache::windowKey(const char* part, const QSize& size, qreal pixelRatio,
                                       const WindowBackdropInputs& inputs)
{
    return QStringLiteral("%1|%2x%3@%4|%5|%6|%7|%8")
        .arg(QLatin1StringView(part))
        .arg(size.width())
        .arg(size.height())
        .arg(pixelRatio)
        .arg(choiceKey(inputs.choice))
        .arg(int(inputs.theme))
        .arg(int(inputs.scheme))
        .arg(inputs.picture.cacheKey());
}

QPixmap BackdropPixmapCache::windowBase(const QSize& size, qreal pixelRatio, const WindowBackdropInputs& inputs)
{
    if (size.isEmpty())
        return {};
    return cached(windowKey("window-base", size, pixelRatio, inputs), size, pixelRatio,
                  [&](QPainter& painter) { BackdropRenderer::paintWindowBase(painter, QSizeF(size), inputs); });
}

QPixmap BackdropPixmapCache::windowLayer(const QSize& size, qreal pixelRatio, const WindowBackdropInputs& inputs)
{
    // Returning here takes no cache entry and does not raise the render count.
    if (size.isEmpty() || !BackdropRenderer::hasWindowLayer(inputs))
        return {};
    return cached(windowKey("window-layer", size, pixelRatio, inputs), size, pixelRatio,
                  [&](QPainter& painter) { BackdropRenderer::paintWindowLayer(painter, QSizeF(size), inputs); });
}

QPixmap BackdropPixmapCache::banner(const QSize& size, qreal pixelRatio, const BannerBackdropInputs& inputs)
{
    if (size.isEmpty())
        return {};
    // Opens with its own word, so a banner and a window of equal size and inputs never share an
    // entry.
    const QString key = QStringLiteral("banner|%1x%2@%3|%4|%5|%6|%7")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(pixelRatio)
                            .arg(choiceKey(inputs.choice))
                            .arg(int(inputs.theme))
                            .arg(int(inputs.outerScheme))
                            .arg(inputs.picture.cacheKey());
    return cached(key, size, pixelRatio,
                  [&](QPainter& painter) { BackdropRenderer::paintBannerBackdrop(painter, QSizeF(size), inputs); });
}

// Built on the first call and then shared by all callers, so they also share one entry limit.
BackdropPixmapCache& BackdropPixmapCache::shared()
{
    static BackdropPixmapCache cache(KitStyle::backdropCacheEntries);
    return cache;
}

#pragma once

#include "Settings/AppTheme.h"
#include "Settings/BackgroundChoice.h"
#include "Settings/ColorScheme.h"

#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

// What the window backdrop draws: the effective window background, the theme, the
// intensity (the opacity of a picture or an artwork) and the scheme. `picture` is the
// blurred copy of the chosen picture, null while it is not loaded.
struct WindowBackdropInputs
{
    AppTheme theme = AppTheme::cobalt;
    BackgroundChoice choice;
    double intensity = 0.35;
    ColorScheme scheme = ColorScheme::light;
    QImage picture;
};

// What a header banner draws; `picture` is the sharp copy, null while not loaded.
struct BannerBackdropInputs
{
    AppTheme theme = AppTheme::cobalt;
    BackgroundChoice choice;
    ColorScheme outerScheme = ColorScheme::light;
    QImage picture;
};

namespace BackdropRenderer {

// The window backdrop is a base (the colour, and the glows of the theme choice) under a
// layer (the artwork or the picture) drawn at the intensity as its opacity; the two are
// drawn apart so that a change of intensity only composes them again.
void paintWindowBackdrop(QPainter& painter, const QSizeF& size, const WindowBackdropInputs& inputs);
void paintWindowBase(QPainter& painter, const QSizeF& size, const WindowBackdropInputs& inputs);
// Whether the inputs have a layer: an artwork, or a picture that is loaded.
bool hasWindowLayer(const WindowBackdropInputs& inputs);
// The layer at full opacity.
void paintWindowLayer(QPainter& painter, const QSizeF& size, const WindowBackdropInputs& inputs);
void paintBannerBackdrop(QPainter& painter, const QSizeF& size, const BannerBackdropInputs& inputs);

} // namespace BackdropRenderer

// Rendered backdrops, kept as pixmaps keyed by size, pixel ratio, choice, theme, scheme,
// intensity and picture, so that a repaint that changes none of them draws one pixmap
// instead of the gradients and artworks again. Main thread.
class BackdropPixmapCache
{
public:
    explicit BackdropPixmapCache(int maximumEntries);

    QPixmap window(const QSize& size, qreal pixelRatio, const WindowBackdropInputs& inputs);
    QPixmap banner(const QSize& size, qreal pixelRatio, const BannerBackdropInputs& inputs);
    // The window backdrop in its two parts, neither keyed by the intensity: the window
    // draws the layer over the base at the intensity, so dragging the intensity slider
    // draws no artwork anew. The layer is null when the inputs have none.
    QPixmap windowBase(const QSize& size, qreal pixelRatio, const WindowBackdropInputs& inputs);
    QPixmap windowLayer(const QSize& size, qreal pixelRatio, const WindowBackdropInputs& inputs);

    // How many backdrops were drawn rather than taken from the cache.
    int renderCount() const { return m_renders; }

    static BackdropPixmapCache& shared();

private:
    static QString windowKey(const char* part, const QSize& size, qreal pixelRatio, const WindowBackdropInputs& inputs);
    // The pixmap under `key`, or one `paint` draws, kept under it.
    QPixmap cached(const QString& key, const QSize& size, qreal pixelRatio,
                   const std::function<void(QPainter&)>& paint);

    QCache<QString, QPixmap> m_pixmaps;
    int m_renders = 0;
};

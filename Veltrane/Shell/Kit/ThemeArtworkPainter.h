#pragma once

#include "Settings/AppTheme.h"
#include "Settings/BackdropArtwork.h"

#include <QColor>
#include <QSizeF>

class QPainter;

// The colours an artwork is drawn in. On a window: lines and the aurora's primary in the
// accent, its secondary in the highlight. On a banner: white lines, the highlight as the
// aurora's primary and the accent at 0.9 as its secondary.
struct ArtworkColors
{
    QColor line;
    QColor primary;
    QColor secondary;

    static ArtworkColors forTheme(AppTheme theme, bool onBanner);
};

// Draws `artwork` filling `size` from the painter's origin, with the geometry of
// BackdropGeometry; draws nothing on a canvas of 1 point or less either way.
void paintThemeArtwork(QPainter& painter, const QSizeF& size, BackdropArtwork artwork, const ArtworkColors& colors);

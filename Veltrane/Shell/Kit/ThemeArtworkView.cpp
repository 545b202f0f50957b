/*
 * Paints one theme artwork over the whole widget, working out its colours from the stored theme
 * and banner flag at each paint; mouse events pass through it.
 */
#include "Shell/Kit/ThemeArtworkView.h"

#include "Shell/Kit/ThemeArtworkPainter.h"

#include <QPainter>

ThemeArtworkView::ThemeArtworkView(BackdropArtwork artwork, AppTheme theme, bool onBanner, QWidget* parent)
    : QWidget(parent), m_artwork(artwork), m_theme(theme), m_onBanner(onBanner)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void ThemeArtworkView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintThemeArtwork(painter, QSizeF(size()), m_artwork, ArtworkColors::forTheme(m_theme, m_onBanner));
}

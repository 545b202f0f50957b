/*
 * Stores the inputs and paints the pixmap that the shared cache returns for the current size,
 * pixel ratio and inputs; mouse events pass through it.
 */
#include "Shell/Kit/BannerBackdrop.h"

#include <QPainter>

BannerBackdrop::BannerBackdrop(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void BannerBackdrop::setInputs(const BannerBackdropInputs& inputs)
{
    m_inputs = inputs;
    update();
}

void BannerBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, BackdropPixmapCache::shared().banner(size(), devicePixelRatioF(), m_inputs));
}

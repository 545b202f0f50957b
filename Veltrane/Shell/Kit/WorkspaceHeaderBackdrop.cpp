/*
 * Paints a banner strip from the widget's top down to the header's bottom edge, with its lower end
 * fading to transparent. The setters store their input and ask for a repaint; each paint works out
 * the height anew from both, so they may be called in either order.
 */
#include "Shell/Kit/WorkspaceHeaderBackdrop.h"

#include "Shell/Kit/KitStyle.h"

#include <QLinearGradient>
#include <QPainter>

WorkspaceHeaderBackdrop::WorkspaceHeaderBackdrop(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

std::optional<double> WorkspaceHeaderBackdrop::bannerHeight(const std::optional<QRectF>& header,
                                                            const BackgroundChoice& effectiveBanner, double topInset,
                                                            bool extendsUnderBars)
{
    // A header bottom of 120 with an inset of 52 gives 172 when the banner extends under the bars,
    // otherwise 120.
    if (!header || effectiveBanner == BackgroundChoice::off() || header->bottom() <= 0)
        return std::nullopt;
    return header->bottom() + (extendsUnderBars ? topInset : 0);
}

void WorkspaceHeaderBackdrop::setBanner(const BannerBackdropInputs& inputs)
{
    m_inputs = inputs;
    update();
}

void WorkspaceHeaderBackdrop::setHeader(const std::optional<QRectF>& header)
{
    m_header = header;
    update();
}

std::optional<double> WorkspaceHeaderBackdrop::currentHeight() const
{
    // The window's bars are native here: the banner always stops at the content's top.
    return bannerHeight(m_header, m_inputs.choice, 0, false);
}

void WorkspaceHeaderBackdrop::paintEvent(QPaintEvent*)
{
    const std::optional<double> height = currentHeight();
    if (!height)
        return;
    const QSize bannerSize(width(), int(std::ceil(*height)));
    if (bannerSize.isEmpty())
        return;
    // The mask works on a separate image because DestinationIn scales the alpha of whatever is
    // already there; used directly on the widget it would also fade what lies behind the banner.
    QImage banner(bannerSize * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    banner.setDevicePixelRatio(devicePixelRatioF());
    banner.fill(Qt::transparent);
    {
        QPainter layer(&banner);
        layer.drawPixmap(0, 0, BackdropPixmapCache::shared().banner(bannerSize, devicePixelRatioF(), m_inputs));
        layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // With the 26-point fade a height of 100 starts it at 74; a height of 20 starts it at 0
        // instead of above the image.
        const double fadeTop = std::max(0.0, *height - KitStyle::bannerFadeHeight);
        QLinearGradient mask(0, fadeTop, 0, *height);
        mask.setColorAt(0, QColor(0, 0, 0, 255));
        mask.setColorAt(1, QColor(0, 0, 0, 0));
        layer.fillRect(QRectF(0, fadeTop, width(), *height - fadeTop), mask);
    }
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.drawImage(QPointF(0, 0), banner);
}

/*
 * Draws a coloured disc with a centred glyph, taken from a bundled SVG or from the symbol
 * catalogue. Both paintEvent and render go through paint, so the widget and the pixmap show the
 * same badge. The glyph is prepared in device pixels and drawn into a logical rectangle, which
 * keeps it sharp on scaled displays.
 */
#include "Update/Views/SupportBrandIcon.h"

#include "Shell/Kit/SymbolCatalog.h"

#include <QFile>
#include <QImage>
#include <QPainter>

SupportBrandIcon::SupportBrandIcon(SupportDestination destination, int size, QWidget* parent)
    : QWidget(parent), m_destination(destination), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

QRectF SupportBrandIcon::glyphRect(double size, bool hasArtwork)
{
    // At size 100, artwork gets a 44 by 44 square at offset 28, and a symbol gets 46 by 46 at
    // offset 27.
    if (hasArtwork) {
        const double inset = 0.28 * size;
        return QRectF(inset, inset, size - 2 * inset, size - 2 * inset);
    }
    const double side = 0.46 * size;
    return QRectF((size - side) / 2, (size - side) / 2, side, side);
}

std::optional<QString> SupportBrandIcon::artworkPath(SupportDestination destination)
{
    const QString path = QStringLiteral(":/brand/%1.svg").arg(SupportDestinations::assetName(destination));
    if (QFile::exists(path))
        return path;
    return std::nullopt;
}

void SupportBrandIcon::paint(QPainter& painter, const QRectF& badge, SupportDestination destination)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SupportDestinations::badgeColor(destination));
    painter.drawEllipse(badge);

    const std::optional<QString> artwork = artworkPath(destination);
    const QRectF glyph = glyphRect(badge.width(), artwork.has_value()).translated(badge.topLeft());
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // A 50-wide badge with artwork has a glyph 22 wide, so a ratio of 2 asks for 44 pixels; the
    // lower bound of 1 avoids an empty image for tiny badges.
    const int pixels = qMax(1, qRound(glyph.width() * ratio));
    QImage image;
    if (artwork) {
        // A template: the artwork's shape in the glyph colour.
        image = QImage(*artwork).scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&image);
        // SourceIn keeps the alpha already in the image and replaces its colour, so clear areas
        // stay clear.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(image.rect(), SupportDestinations::glyphColor(destination));
    } else {
        image = SymbolCatalog::pixmap(SupportDestinations::symbolName(destination),
                                      SupportDestinations::glyphColor(destination), pixels)
                    .toImage();
    }
    painter.drawImage(glyph, image);
    painter.restore();
}

QPixmap SupportBrandIcon::render(SupportDestination destination, int size, qreal pixelRatio)
{
    // Size 32 at ratio 2 allocates 64 by 64 pixels; with the ratio set on the pixmap, painting
    // still uses coordinates from 0 to 32.
    QPixmap pixmap(QSize(size, size) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    // A new pixmap starts with undefined content, and the disc leaves the corners uncovered.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, size, size), destination);
    return pixmap;
}

void SupportBrandIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_destination);
}

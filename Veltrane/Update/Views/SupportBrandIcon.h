#pragma once

#include "Update/Views/SupportDestination.h"

#include <QPixmap>
#include <QRectF>
#include <QWidget>

// A destination's round brand badge, `size` across: a disc in the brand colour with the
// brand artwork on it as a template in the glyph colour (inset by 0.28 of the size), or,
// while the build carries no artwork, the destination's symbol at 0.46 of the size.
class SupportBrandIcon : public QWidget
{
    Q_OBJECT

public:
    SupportBrandIcon(SupportDestination destination, int size, QWidget* parent = nullptr);

    // Where the glyph goes in a badge of `size` (in its own coordinates).
    static QRectF glyphRect(double size, bool hasArtwork);
    // The artwork's resource path when the build carries it.
    static std::optional<QString> artworkPath(SupportDestination destination);
    // The badge drawn into a transparent pixmap of `size` (times `pixelRatio`).
    static QPixmap render(SupportDestination destination, int size, qreal pixelRatio = 1);
    static void paint(QPainter& painter, const QRectF& badge, SupportDestination destination);

    SupportDestination destination() const { return m_destination; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SupportDestination m_destination;
    int m_size;
};

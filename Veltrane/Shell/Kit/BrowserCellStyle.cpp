/*
 * Derives a cell's look from one base colour at different opacities: the tint when selected, the
 * environment's primary colour otherwise. forCell() picks the opacities for the scheme, and
 * paint() fills the rounded rectangle before stroking it, so the outline lies over the fill's
 * edge.
 */
#include "Shell/Kit/BrowserCellStyle.h"

#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SurfaceStyle.h"

#include <QPainter>
#include <QPainterPath>

BrowserCellStyle BrowserCellStyle::forCell(bool selected, const QColor& tint, const KitEnvironment& environment)
{
    const bool dark = environment.isDark();
    if (selected)
        return {withOpacity(tint, dark ? KitStyle::cellSelectedFillDark : KitStyle::cellSelectedFillLight),
                withOpacity(tint, KitStyle::cellSelectedOutlineOpacity), KitStyle::cellSelectedOutlineWidth};
    const QColor primary = environment.primary();
    return {withOpacity(primary, dark ? KitStyle::cellFillDark : KitStyle::cellFillLight),
            withOpacity(primary, dark ? KitStyle::cellOutlineDark : KitStyle::cellOutlineLight),
            KitStyle::cellOutlineWidth};
}

void BrowserCellStyle::paint(QPainter& painter, const QRectF& rect, double cornerRadius) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
    // Half the pen falls outside rect: an outline 2 wide reaches 1 beyond it.
    painter.strokePath(shape, QPen(outline, outlineWidth));
    painter.restore();
}

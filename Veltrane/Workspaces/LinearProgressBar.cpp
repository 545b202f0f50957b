/*
 * Paints a rounded track across the widget and an accent fill over its left part, as long as the
 * stored fraction says.
 */
#include "Workspaces/LinearProgressBar.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/SurfaceStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

LinearProgressBar::LinearProgressBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearProgressBar::setValue(double fraction)
{
    // The NaN test comes first because std::clamp would hand NaN back, and NaN never equals
    // m_value, so the early return would fail.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
}

void LinearProgressBar::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    const double radius = track.height() / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    painter.fillPath(trackPath, withOpacity(environment.primary(), environment.isDark() ? 0.14 : 0.08));
    if (m_value <= 0)
        return;
    QPainterPath fill;
    // The fill is at least as wide as it is high: at 120 by 6, a value of 0.01 gives 6, not 1.2.
    fill.addRoundedRect(QRectF(0, 0, std::max(track.height(), track.width() * m_value), track.height()), radius,
                        radius);
    painter.fillPath(fill, environment.accent());
}

/*
 * Draws a short text on a capsule, working out the colour at each paint from the stored tone and
 * tint and the current environment.
 */
#include "Workspaces/Devices/DeviceBadge.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Workspaces/Devices/DeviceModeChip.h"
#include "Workspaces/Devices/DeviceTones.h"

#include <QPainter>
#include <QPainterPath>

DeviceBadge::DeviceBadge(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFont(KitText::font(DeviceModeChip::compactPointSize, QFont::DemiBold));
    // QLabel counts these margins in its size hint, so under the fixed size policy the capsule
    // keeps 7 pixels beside the text and 3 above and below it.
    setContentsMargins(7, 3, 7, 3);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DeviceBadge::setBadge(const DeviceDetailModel::Badge& badge, const QColor& tint)
{
    m_tone = badge.tone;
    m_tint = tint;
    setText(badge.text);
    update();
}

QColor DeviceBadge::currentColor() const
{
    return DeviceTones::color(m_tone, KitEnvironment::of(this), m_tint);
}

void DeviceBadge::paintEvent(QPaintEvent*)
{
    const QColor color = currentColor();
    QColor fill = color;
    fill.setAlphaF(0.12f);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    QPainterPath capsule;
    // Half the height as radius makes both ends full semicircles.
    capsule.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.fillPath(capsule, fill);
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(contentsRect(), Qt::AlignCenter, text());
}

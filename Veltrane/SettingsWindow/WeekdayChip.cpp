/*
 * Sizes and paints one checkable day and turns the arrow keys into a signal. The chip does not
 * move the focus itself; whoever is connected to moveRequested does. Its look is worked out on
 * every paint from the checked, enabled and focus states and the accent, so nothing needs updating
 * beyond a repaint.
 */
#include "SettingsWindow/WeekdayChip.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int chipPaddingY = 9;
constexpr int chipPaddingX = 6;
constexpr double chipRadius = 6;

} // namespace

WeekdayChip::WeekdayChip(Weekday day, const QString& name, QWidget* parent) : QAbstractButton(parent), m_day(day)
{
    setText(name);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(name);
    // Chips in a row share its width, while the height stays that of the hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WeekdayChip::setAccent(const QColor& accent)
{
    m_accent = accent;
    update();
}

QFont WeekdayChip::currentFont() const
{
    return KitText::font(12, isChecked() ? QFont::DemiBold : QFont::Normal);
}

QSize WeekdayChip::sizeHint() const
{
    // Wide enough for the semibold name, so selecting never cuts it.
    const QFontMetrics metrics(KitText::font(12, QFont::DemiBold));
    return {metrics.horizontalAdvance(text()) + 2 * chipPaddingX, metrics.height() + 2 * chipPaddingY};
}

QSize WeekdayChip::minimumSizeHint() const
{
    // The same as the hint, so a layout does not squeeze a chip below the width of its name.
    return sizeHint();
}

void WeekdayChip::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    // A default QColor is invalid, so until setAccent is given a valid one the environment's
    // accent is used.
    const QColor accent = m_accent.isValid() ? m_accent : environment.accent();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.55);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), chipRadius, chipRadius);
    painter.fillPath(shape, isChecked() ? withOpacity(accent, 0.1) : withOpacity(environment.primary(), 0.035));
    // The pen is 2 wide and centred on its path; insetting by 1 keeps the whole ring inside the
    // chip, with the radius reduced from 6 to 5 to match.
    if (hasFocus()) {
        painter.setPen(QPen(accent, 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), chipRadius - 1, chipRadius - 1);
    }
    painter.setFont(currentFont());
    painter.setPen(isChecked() ? accent : environment.secondary());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void WeekdayChip::keyPressEvent(QKeyEvent* event)
{
    // Steps follow the reading order: in a right-to-left layout the next chip lies to the left, so
    // Left sends +1. Up and Down flip together with Left and Right.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: Q_EMIT moveRequested(layoutDirection() == Qt::RightToLeft ? 1 : -1); return;
    case Qt::Key_Right:
    case Qt::Key_Down: Q_EMIT moveRequested(layoutDirection() == Qt::RightToLeft ? -1 : 1); return;
    // Leaves the other keys to the base class, which is what lets Space press the chip.
    default: QAbstractButton::keyPressEvent(event);
    }
}

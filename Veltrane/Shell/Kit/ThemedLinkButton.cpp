/*
 * Paints a button as bare text and sizes it to that text. Two static functions choose colour and
 * opacity, so painting only feeds them the button's state and the colours of the environment,
 * which is looked up at each paint.
 */
#include "Shell/Kit/ThemedLinkButton.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

ThemedLinkButton::ThemedLinkButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor ThemedLinkButton::labelColor(bool enabled, const QColor& accent, const QColor& tertiary)
{
    return enabled ? accent : tertiary;
}

double ThemedLinkButton::labelOpacity(bool pressed)
{
    return pressed ? KitStyle::pressedOpacity : 1.0;
}

QSize ThemedLinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()), metrics.height()};
}

void ThemedLinkButton::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter painter(this);
    painter.setOpacity(labelOpacity(isDown()));
    painter.setPen(labelColor(isEnabled(), environment.accent(), environment.tertiary()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    // Half a pixel up from the bottom edge, so a line one pixel wide stays inside: at height 16 it
    // runs at y 15.5.
    if (hasFocus()) // keyboard focus: the text underlined
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void ThemedLinkButton::keyPressEvent(QKeyEvent* event)
{
    // Handled before the base class sees the key; click() does nothing while the button is
    // disabled.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

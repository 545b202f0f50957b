/*
 * Turns an arc by advancing m_angle on a timer and repainting at each tick. The timer runs only
 * between the show and hide events, so a hidden spinner costs no wake-ups. Steps of 30 degrees
 * every 80 ms make a full turn in 12 ticks, just under a second.
 */
#include "Shell/Kit/BusySpinner.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/UiContext.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

BusySpinner::BusySpinner(int side, QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

bool BusySpinner::isTurning() const
{
    return m_timer->isActive();
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const UiContext* context = UiContext::of(this);
    // Without a context the spinner turns; with reduced motion the timer is not started and the
    // arc stays at its last angle.
    if (!context || !context->reduceMotion())
        m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QColor color = KitEnvironment::of(this).secondary();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An eighth of the side, but at least 1.5: a side of 16 gives 2, a side of 8 gives 1.5.
    const double pen = std::max(1.5, width() / 8.0);
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = color;
    track.setAlphaF(float(track.alphaF() * 0.3));
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes a
    // growing m_angle turn clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

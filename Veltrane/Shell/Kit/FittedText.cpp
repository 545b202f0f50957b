/*
 * Chooses a font size and, if need be, a shortened string so that one line of text fits a given
 * width, and draws it. The label stores only the full text and the original font; fitted() works
 * the result out again from the current width at each paint, so a resize or a new text needs no
 * cached state to be refreshed.
 */
#include "Shell/Kit/FittedText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

FittedText FittedText::fit(const QString& text, const QFont& font, double width, double minimumScale)
{
    const double needed = QFontMetricsF(font).horizontalAdvance(text);
    // Text that fits keeps its font. The second test covers empty text, whose zero width would
    // otherwise be a divisor below.
    if (needed <= width || needed <= 0)
        return {font, text};
    QFont smaller = font;
    const double smallest = font.pointSizeF() * minimumScale;
    // Scales in proportion, but not below the floor. A 20 pt text needing 200 in a width of 150
    // gets 15 pt; in a width of 80 it would get 8, so a minimum scale of 0.5 holds it at 10 and
    // the ellipsis does the rest. The font must be sized in points, because pointSizeF() is -1 for
    // one sized in pixels.
    double size = std::max(smallest, font.pointSizeF() * width / needed);
    smaller.setPointSizeF(size);
    // The size steps of the font may not shrink exactly as asked: step down while there is
    // room to, then cut what still does not fit.
    while (QFontMetricsF(smaller).horizontalAdvance(text) > width && size - 0.5 >= smallest) {
        size -= 0.5;
        smaller.setPointSizeF(size);
    }
    return {smaller, QFontMetricsF(smaller).elidedText(text, Qt::ElideRight, width)};
}

FittedTextLabel::FittedTextLabel(const QString& text, const QFont& font, double minimumScale, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(font), m_minimumScale(minimumScale), m_color(Qt::black)
{
    // Ignored lets the layout give less width than the full text needs, which is what makes the
    // shrinking happen.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void FittedTextLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void FittedTextLabel::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    update();
}

FittedText FittedTextLabel::fitted() const
{
    return FittedText::fit(m_text, m_font, width(), m_minimumScale);
}

QSize FittedTextLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
}

QSize FittedTextLabel::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void FittedTextLabel::paintEvent(QPaintEvent*)
{
    const FittedText fit = fitted();
    QPainter painter(this);
    painter.setFont(fit.font);
    painter.setPen(m_color);
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, fit.text);
}

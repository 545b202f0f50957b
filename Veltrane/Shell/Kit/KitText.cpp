/*
 * Builds the fonts and plain-text labels that widgets share, recolours labels through their
 * palette, and measures how wide a text runs on one line.
 */
#include "Shell/Kit/KitText.h"

#include <QFontMetrics>
#include <QPalette>

#include <cmath>

namespace KitText {

QFont font(double pointSize, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QLabel* label(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

void setColor(QLabel* label, const QColor& color)
{
    // Starts from the label's own palette, so only the two text roles change.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

int neededWidth(const QString& text, const QFont& font)
{
    // Rounds up: an advance of 41.2 needs 42, as 41 would clip the end.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

} // namespace KitText

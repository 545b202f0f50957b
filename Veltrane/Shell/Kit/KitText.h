#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

// Plain-text labels in the kit's text styles. Every text the kit shows is plain text, so a
// name from outside is never read as markup.
namespace KitText {

// Qt 6.4 cannot ask a font for tabular digits; counts use the font as it is.
QFont font(double pointSize, QFont::Weight weight = QFont::Normal);
QLabel* label(const QString& text, const QFont& font, QWidget* parent = nullptr);
// The colour of a label's text, kept across style changes.
void setColor(QLabel* label, const QColor& color);

// The width `text` needs in `font`, on one line.
int neededWidth(const QString& text, const QFont& font);

} // namespace KitText

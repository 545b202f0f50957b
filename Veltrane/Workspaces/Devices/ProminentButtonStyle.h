#pragma once

#include <QColor>

class QPushButton;

namespace ProminentButtonStyle {

// The prominent form of a strip's or banner's button: `fill` under white text, darker
// while pressed, a lighter ring while it has focus.
void apply(QPushButton* button, const QColor& fill);

} // namespace ProminentButtonStyle

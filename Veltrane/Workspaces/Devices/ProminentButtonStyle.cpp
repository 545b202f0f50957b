/*
 * Builds one style sheet from the fill and sets it on the button: pressing divides the fill's
 * brightness by 1.25, and the focus border multiplies it by 1.5.
 */
#include "Workspaces/Devices/ProminentButtonStyle.h"

#include <QPushButton>

namespace ProminentButtonStyle {

void apply(QPushButton* button, const QColor& fill)
{
    button->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 5px 12px; }"
            "QPushButton:pressed { background: %2; }"
            "QPushButton:focus { border: 2px solid %3; }")
            .arg(fill.name(), fill.darker(125).name(), fill.lighter(150).name()));
}

} // namespace ProminentButtonStyle

#pragma once

#include "Settings/ColorScheme.h"

#include <QColor>
#include <QPalette>

// The widget palette of a window in a colour scheme: the kit's label colours for text,
// its plain window and control backgrounds, and the theme's accent for selections. Plain
// Qt controls (pop-ups, fields, scroll bars) draw with it, so they match the kit's own
// components in both schemes.
namespace KitPalette {

QPalette forScheme(ColorScheme scheme, const QColor& accent);

} // namespace KitPalette

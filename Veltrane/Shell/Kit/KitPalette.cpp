/*
 * Fills in a complete QPalette from the kit's label and background colours plus one accent. The
 * scheme is reduced to a dark flag that picks each colour, and one loop writes the roles for the
 * three colour groups, so active and inactive windows look the same and only the disabled group
 * departs from them.
 */
#include "Shell/Kit/KitPalette.h"

#include "Shell/Kit/KitStyle.h"

namespace KitPalette {

QPalette forScheme(ColorScheme scheme, const QColor& accent)
{
    const bool dark = scheme == ColorScheme::dark;
    const QColor text = KitStyle::primaryLabel(dark);
    const QColor secondary = KitStyle::secondaryLabel(dark);
    const QColor window = KitStyle::windowBackground(dark);
    const QColor base = KitStyle::controlBackground(dark);
    // Buttons stand out from the window behind them by being lighter in both schemes: 58 against
    // 40 in dark, 250 against 236 in light.
    const QColor button = dark ? QColor(58, 58, 60) : QColor(250, 250, 250);

    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        // Disabled text fades by opacity, not by a new hue: in dark it is white at 25 % instead of
        // full white. The window, button and base text roles share it.
        const QColor groupText = disabled ? KitStyle::tertiaryLabel(dark) : text;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, groupText);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, dark ? QColor(36, 36, 36) : QColor(245, 245, 245));
        palette.setColor(group, QPalette::Text, groupText);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, groupText);
        palette.setColor(group, QPalette::BrightText, dark ? QColor(255, 255, 255) : QColor(0, 0, 0));
        palette.setColor(group, QPalette::PlaceholderText, secondary);
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, text);
        // A selection in a disabled control loses the accent and turns into the translucent
        // secondary label colour, so it does not look active.
        palette.setColor(group, QPalette::Highlight, disabled ? secondary : accent);
        // White in both schemes, so the accent passed in has to be dark enough to carry white
        // text.
        palette.setColor(group, QPalette::HighlightedText, QColor(255, 255, 255));
        palette.setColor(group, QPalette::Link, accent);
        // Styles shade bevels and frames with this role and the next three, which must keep
        // falling in brightness: 80, 66, 50, 20 in dark and 255, 228, 200, 160 in light. If the
        // order were broken, raised edges could look sunken.
        palette.setColor(group, QPalette::Light, dark ? QColor(80, 80, 82) : QColor(255, 255, 255));
        palette.setColor(group, QPalette::Midlight, dark ? QColor(66, 66, 68) : QColor(228, 228, 228));
        palette.setColor(group, QPalette::Mid, dark ? QColor(50, 50, 52) : QColor(200, 200, 200));
        palette.setColor(group, QPalette::Dark, dark ? QColor(20, 20, 20) : QColor(160, 160, 160));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    return palette;
}

} // namespace KitPalette

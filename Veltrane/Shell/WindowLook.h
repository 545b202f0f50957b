#pragma once

#include <QPalette>

class AppSettings;
class QWidget;

// The window's look follows the settings live: the colour scheme from the appearance mode
// (the system's palette when it follows the system), the tint from the selected theme, and
// the kit's environment (theme, themed or not, scheme) for every view inside. Main thread.
namespace WindowLook {

// Applies the look once.
void apply(QWidget* window, const AppSettings& settings, const QPalette& systemPalette);

// Applies the look now and again whenever the appearance, the theme or the window
// background changes, for as long as the window exists.
void follow(QWidget* window, AppSettings& settings, const QPalette& systemPalette);

} // namespace WindowLook

#pragma once

#include <QColor>

// One theme colour: red, green and blue from 0 to 1 in sRGB, kept in double precision so
// the palette rules give exactly the numbers their tables promise. Equal when all three
// components are.
struct ThemeRGB
{
    double r = 0;
    double g = 0;
    double b = 0;

    // The colour, fully opaque (QColor keeps 16 bits a component).
    QColor toColor() const { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); }

    friend bool operator==(const ThemeRGB&, const ThemeRGB&) = default;
};

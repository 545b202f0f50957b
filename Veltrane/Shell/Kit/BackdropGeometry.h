#pragma once

#include <QList>
#include <QPointF>
#include <QPolygonF>

#include <optional>

// The geometry of the four drawn artworks, as plain numbers: the painter only fills and
// strokes what these return. Every function returns nothing for a canvas whose width or
// height is 1 point or less. Coordinates have their origin at the top left, y downwards.
namespace BackdropGeometry {

// Which of the artwork's two colours a disc takes.
enum class AuroraColor { primary, secondary };

// A soft disc: a radial gradient from its colour at `opacity` in the centre to clear at
// `radius`.
struct AuroraDisc
{
    AuroraColor color;
    double opacity;
    QPointF centre;
    double radius;
};

// One stroked line of the waves or contours, drawn in the artwork's line colour.
struct Stroke
{
    QPolygonF points;
    bool closed = false;
    double opacity = 1;
    double lineWidth = 1;
};

// All dots of one grid level share a fill opacity (0.10 + 0.11 level).
struct DotLevel
{
    int level = 0;
    double opacity = 0;
    QList<QPointF> centres;
};

inline constexpr double gridDotDiameter = 2.3;

QList<AuroraDisc> auroraDiscs(double w, double h);

// The horizontal step of the wave curves: w / 180, but at least 3 points.
double waveStep(double w);
// Eight open curves.
QList<Stroke> wavePolylines(double w, double h);

// Twenty closed rings of 121 points; every fifth is the strong one.
QList<Stroke> contourRings(double w, double h);

// The level of a grid point at normalised distance `d` from the reference point: none at
// 0.96 or more, otherwise min(floor(6 (1 - d)), 5).
std::optional<int> gridLevel(double d);
// Six levels, 0 to 5, always all present (a level may hold no dots).
QList<DotLevel> gridDots(double w, double h);

} // namespace BackdropGeometry

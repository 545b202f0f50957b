/*
 * Computes discs, polylines and dots as fractions of the canvas width and height and keeps no
 * state, so the same size gives the same shapes. The four builders put the size through one shared
 * check, then fill a list from fixed tables or index formulas in which the index sets position,
 * opacity and line width. Two of them rest on a helper that can also be called alone: the waves
 * take their spacing from waveStep(), and the dots are sorted by gridLevel().
 */
#include "Shell/Kit/BackdropGeometry.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace BackdropGeometry {

namespace {

// A NaN size fails both comparisons and so counts as too small.
bool drawable(double w, double h)
{
    return w > 1 && h > 1;
}

} // namespace

QList<AuroraDisc> auroraDiscs(double w, double h)
{
    if (!drawable(w, h))
        return {};
    // Radii follow the longer side, so discs stay round and large on a narrow canvas.
    const double r = std::max(w, h);
    return {
        {AuroraColor::primary, 0.85, {0.10 * w, 0}, 0.62 * r},
        {AuroraColor::secondary, 0.75, {0.86 * w, 0.18 * h}, 0.50 * r},
        {AuroraColor::primary, 0.55, {0.52 * w, 1.05 * h}, 0.55 * r},
        {AuroraColor::secondary, 0.30, {0.30 * w, 0.55 * h}, 0.30 * r},
    };
}

double waveStep(double w)
{
    // A width of 900 gives 5; below 540 the floor of 3 applies and limits the number of points.
    return std::max(w / 180, 3.0);
}

QList<Stroke> wavePolylines(double w, double h)
{
    if (!drawable(w, h))
        return {};
    const double step = waveStep(w);
    QList<Stroke> curves;
    for (int i = 0; i < 8; ++i) {
        const double baseline = (0.30 + 0.085 * i) * h;
        const double amplitude = (0.045 + 0.011 * i) * h;
        const double frequency = 1.1 + 0.16 * i;
        const double phase = 0.72 * i;
        Stroke curve;
        // Counted steps, so the last point does not depend on rounding of a running sum.
        for (int n = 0;; ++n) {
            const double x = n * step;
            // Runs one step past the right edge, so the stroke's end lies outside the canvas: at
            // width 900 the last x is 905.
            if (x > w + step)
                break;
            // The frequency counts full periods across the width, from 1.1 for the first curve to
            // 2.22 for the last.
            curve.points.append({x, baseline + amplitude * std::sin(2 * std::numbers::pi * frequency * x / w + phase)});
        }
        curve.opacity = 0.55 - 0.05 * i;
        curve.lineWidth = i == 0 ? 1.6 : 1.1;
        curves.append(curve);
    }
    return curves;
}

QList<Stroke> contourRings(double w, double h)
{
    if (!drawable(w, h))
        return {};
    const QPointF centre(0.82 * w, 0.26 * h);
    const double unit = 0.042 * std::max(w, h);
    QList<Stroke> rings;
    for (int i = 1; i <= 20; ++i) {
        const double r = unit * i;
        const double a = 0.45 * i;
        const double b = 0.30 * i;
        Stroke ring;
        ring.closed = true;
        ring.points.reserve(121);
        for (int j = 0; j <= 120; ++j) {
            const double t = 2 * std::numbers::pi * j / 120;
            // The three sines add at most 0.145 either way, so the factor stays positive and no
            // ring folds through its centre.
            const double k =
                1 + 0.07 * std::sin(3 * t + a) + 0.045 * std::sin(5 * t - b) + 0.03 * std::sin(2 * t + 1.3);
            ring.points.append({centre.x() + 1.3 * r * k * std::cos(t), centre.y() + r * k * std::sin(t)});
        }
        if (i % 5 == 0) {
            ring.opacity = 0.5;
            ring.lineWidth = 1.4;
        } else {
            ring.opacity = std::max(0.42 - 0.012 * i, 0.12);
            ring.lineWidth = 0.8;
        }
        rings.append(ring);
    }
    return rings;
}

std::optional<int> gridLevel(double d)
{
    // Compared on the distance: 1 - 0.96 is a hair above 0.04 in binary floating point.
    if (!(d < 0.96))
        return std::nullopt;
    // At distance 0.5 this is level 3; at 0 the floor gives 6, which the cap brings back to the
    // last level.
    return std::min(int(std::floor(6 * (1 - d))), 5);
}

QList<DotLevel> gridDots(double w, double h)
{
    if (!drawable(w, h))
        return {};
    QList<DotLevel> levels;
    // Appended in order so that a level is also its list index, which the lookup by level below
    // relies on.
    for (int n = 0; n < 6; ++n)
        levels.append({n, 0.10 + 0.11 * n, {}});
    if (!(h > 7.5))
        return levels;
    // Dots are strongest near this point on the top edge and fade out with distance.
    const QPointF reference(0.9 * w, 0);
    const double reach = 0.95 * std::max(w, h);
    for (int row = 0;; ++row) {
        const double y = 7.5 + 15.0 * row;
        if (!(y < h))
            break;
        if (!(w > 7.5))
            continue;
        for (int column = 0;; ++column) {
            const double x = 7.5 + 15.0 * column;
            if (!(x < w))
                break;
            const QPointF point(x, y);
            if (const std::optional<int> level = gridLevel(QLineF(point, reference).length() / reach))
                levels[*level].centres.append(point);
        }
    }
    return levels;
}

} // namespace BackdropGeometry

/*
 * Works out the place and size of the settings window as plain arithmetic, without touching a
 * window or keeping state. A stored value passes through storedSize, which yields a size no
 * smaller than the minimum; fit then bounds a size by the anchor and centres it, and storable
 * writes a size in the form storedSize accepts.
 */
#include "SettingsWindow/SettingsWindowFrame.h"

#include <algorithm>
#include <cmath>

namespace SettingsWindowFrame {

namespace {

// The origin along one axis that centres `length` on the span [start, start + extent].
int centredOrigin(int start, int extent, int length)
{
    // Halves are kept until the final rounding: start 0, extent 1001 and length 860 give 70.5, so
    // 71.
    return int(std::round(double(start) + double(extent) / 2.0 - double(length) / 2.0));
}

std::optional<double> finiteNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (std::isfinite(number))
            return number;
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// A stored side, raised to the minimum; a huge number saturates instead of overflowing.
int side(double stored, int minimum)
{
    // Clamped while still a double, since converting an out-of-range double to int is undefined.
    return int(std::clamp(std::round(stored), double(minimum), 100'000.0));
}

} // namespace

Fit fit(const std::optional<QRect>& anchor, const std::optional<QRect>& screen, const QRect& current, QSize minimum)
{
    const QRect bounds = anchor ? *anchor : screen ? *screen : current;
    // An anchor of 1200 x 700 at (0, 0) allows 1152 x 652, so a current 1000 x 700 becomes 1000 x
    // 652 at (100, 24).
    const QSize maximum(std::max(minimum.width(), bounds.width() - 2 * inset),
                        std::max(minimum.height(), bounds.height() - 2 * inset));
    const QSize size(std::min(std::max(current.width(), minimum.width()), maximum.width()),
                     std::min(std::max(current.height(), minimum.height()), maximum.height()));
    const QPoint origin(centredOrigin(bounds.x(), bounds.width(), size.width()),
                        centredOrigin(bounds.y(), bounds.height(), size.height()));
    return {QRect(origin, size), maximum};
}

QRect zoomFrame(const QRect& bounds)
{
    return bounds.adjusted(inset, inset, -inset, -inset);
}

std::optional<QSize> storedSize(const std::optional<QVariant>& stored)
{
    if (!stored || stored->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList values = stored->toList();
    if (values.size() != 2)
        return std::nullopt;
    const std::optional<double> width = finiteNumber(values[0]);
    const std::optional<double> height = finiteNumber(values[1]);
    if (!width || !height)
        return std::nullopt;
    return QSize(side(*width, minimumSize.width()), side(*height, minimumSize.height()));
}

QVariantList storable(QSize size)
{
    // Written as doubles, one of the types finiteNumber lets through.
    return {double(size.width()), double(size.height())};
}

} // namespace SettingsWindowFrame

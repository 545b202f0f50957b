#pragma once

#include <QVariant>

#include <bit>
#include <cmath>

namespace FuzzInput {

// Whether two stored values are equal and of the same type all the way down: a double
// stays a double and keeps its bits (-0.0 its sign, any NaN equals a NaN), lists and maps
// compare element by element.
inline bool sameTyped(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return std::bit_cast<quint64>(x) == std::bit_cast<quint64>(y) || (std::isnan(x) && std::isnan(y));
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameTyped(x[i], y[i]))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            if (!sameTyped(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    default: return a == b;
    }
}

} // namespace FuzzInput

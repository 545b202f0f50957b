#pragma once

#include <QtGlobal>

#include <limits>

// a + b, held at the type's bounds instead of overflowing: sums of byte counts that come
// from outside (a catalogue's sizes, a file's length) must not wrap into negative totals.
inline qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

#pragma once

#include <concepts>
#include <limits>
#include <type_traits>

// a + b, held at the type's bounds instead of overflowing: sums of byte counts that come
// from outside (a catalogue's sizes, a file's length) must not wrap into negative totals.
// The type is the first operand's; the second converts to it.
template<std::integral T>
constexpr T saturatingAdd(T a, std::type_identity_t<T> b)
{
    T sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

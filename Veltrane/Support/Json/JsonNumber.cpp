/*
 * Turns a number literal into a 64-bit integer or a double. The whole literal is first tried as an
 * integer, then as a double, and an integral double within range is turned back into an integer.
 * When such a converted integer is 2^53 or more in magnitude, the decimal text is compared with it
 * to tell whether rounding changed the value.
 */
#include "Support/Json/JsonNumber.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Json {

namespace {

// Beyond this magnitude a double no longer holds every integer.
constexpr qint64 exactDoubleLimit = qint64(1) << 53;
constexpr double twoTo63 = 9223372036854775808.0;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the JSON number `token` denotes exactly the integer `n`.
bool denotesExactly(const char* p, const char* end, qint64 n)
{
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    QVarLengthArray<char, 32> digits;
    qint64 exponent = 0;
    for (; p < end && isDigit(*p); ++p)
        digits.append(*p);
    if (p < end && *p == '.') {
        for (++p; p < end && isDigit(*p); ++p) {
            digits.append(*p);
            --exponent;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == '+' || *p == '-'))
            negativeExponent = *p++ == '-';
        // The cap keeps a very long exponent from overflowing.
        qint64 written = 0;
        for (; p < end && isDigit(*p); ++p)
            written = std::min<qint64>(written * 10 + (*p - '0'), 1'000'000'000);
        exponent += negativeExponent ? -written : written;
    }
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == '0')
        ++first;
    qsizetype last = digits.size();
    if (first == last)
        return n == 0;
    // Trailing zeros move into the exponent: 25.0 (digits 250, exponent -1) becomes 25 with
    // exponent 0, so an exponent still negative means a real fraction.
    while (digits[last - 1] == '0') {
        --last;
        ++exponent;
    }
    // A fraction, or at least 10^19, which is past the 64-bit range.
    if (exponent < 0 || (last - first) + exponent > 19)
        return false;
    quint64 magnitude = 0;
    for (qsizetype i = first; i < last; ++i)
        magnitude = magnitude * 10 + quint64(digits[i] - '0');
    for (qint64 i = 0; i < exponent; ++i)
        magnitude *= 10;
    // Adding 1 before negating avoids overflow for the lowest qint64, whose magnitude 2^63 fits
    // only unsigned.
    if (negative)
        return n < 0 && magnitude == quint64(-(n + 1)) + 1;
    return n >= 0 && magnitude == quint64(n);
}

} // namespace

std::optional<JsonNumber> JsonNumber::read(QByteArrayView literal)
{
    const char* const start = literal.data();
    const char* const end = start + literal.size();
    JsonNumber number;
    if (const auto [rest, error] = std::from_chars(start, end, number.integer); error == std::errc() && rest == end) {
        number.isInteger = true;
        return number;
    }
    double d = 0;
    if (const auto [rest, error] = std::from_chars(start, end, d); error != std::errc() || rest != end)
        return std::nullopt;
    // The upper bound is exclusive because 2^63 does not fit qint64; the negated test also keeps a
    // NaN from the cast below.
    if (!(d >= -twoTo63 && d < twoTo63) || std::trunc(d) != d) {
        number.real = d;
        return number;
    }
    number.isInteger = true;
    number.integer = qint64(d);
    number.inexact = number.isLargeInteger() && !denotesExactly(start, end, number.integer);
    return number;
}

bool JsonNumber::isLargeInteger() const
{
    // The limit itself counts, since 2^53 + 1 rounds to 2^53.
    return isInteger && (integer >= exactDoubleLimit || integer <= -exactDoubleLimit);
}

} // namespace Json

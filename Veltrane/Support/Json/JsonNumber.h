#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace Json {

// A JSON number literal as Qt's parser stores it. An integer literal that fits in 64 bits
// stays that integer; any other number goes through the nearest double, which is kept as an
// integer when it is integral and within the 64-bit range. For magnitudes of 2^53 and more
// such an integer may differ from the number written: it is then `inexact`.
struct JsonNumber
{
    bool isInteger = false;
    qint64 integer = 0; // when isInteger
    double real = 0;    // when not
    bool inexact = false;

    // None for a literal Qt refuses (past the range of a double) or one that is not a number.
    static std::optional<JsonNumber> read(QByteArrayView literal);

    // An integer of 2^53 or more in magnitude, which a double may not hold exactly.
    bool isLargeInteger() const;
};

} // namespace Json

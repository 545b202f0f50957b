/*
 * Typed reads of a record's text properties. The number and boolean readers both go through
 * string(), so a missing or blank value gives nothing in each of them.
 */
#include "Devices/CfgutilDeviceRecord.h"

#include <cmath>

std::optional<QString> CfgutilDeviceRecord::string(const QString& key) const
{
    const auto found = properties.constFind(key);
    if (found == properties.constEnd())
        return std::nullopt;
    const QString value = found->trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<qint64> CfgutilDeviceRecord::int64(const QString& key) const
{
    const std::optional<QString> value = string(key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const qint64 integer = value->toLongLong(&ok, 10);
    if (ok)
        return integer;
    // Reached when the text is no plain 64-bit integer: "12.9" gives 12 and "-12.9" gives -12,
    // while an infinity is refused.
    const double number = value->toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    // Range-check before converting: a double outside the 64-bit range has no integer.
    const double truncated = std::trunc(number);
    // 2^63 is exact as a double while the largest qint64, 2^63 - 1, is not, hence the inclusive
    // lower and strict upper bound.
    constexpr double twoTo63 = 9223372036854775808.0;
    if (truncated < -twoTo63 || truncated >= twoTo63)
        return std::nullopt;
    return qint64(truncated);
}

std::optional<bool> CfgutilDeviceRecord::boolean(const QString& key) const
{
    const std::optional<QString> value = string(key);
    if (!value)
        return std::nullopt;
    const QString lower = value->toLower();
    if (lower == u"true" || lower == u"yes" || lower == u"1")
        return true;
    if (lower == u"false" || lower == u"no" || lower == u"0")
        return false;
    return std::nullopt;
}

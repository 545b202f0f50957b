/*
 * Reads version texts into numbers and a suffix and orders them. versionComponents cuts off the
 * build metadata and then the suffix; isVersion compares the numbers and turns to the suffixes
 * only on a tie. The system checks share the number reading and comparison but take the minimum as
 * plain dotted numbers, without splitting off a suffix.
 */
#include "Diagnostics/VersionOrder.h"

#include "Model/NumericStringOrder.h"
#include "Platform/SystemInfo.h"

#include <limits>

namespace VersionOrder {

namespace {

// Splits at one separator, dropping empty pieces; an empty piece does not use up the one
// split, so "--beta" gives "beta" and "+1.3+44" gives "1.3" and "44".
QList<QStringView> splitOnce(QStringView text, QChar separator)
{
    // Holds no piece, one or two. The pieces are views into the caller's text, which must outlive
    // them.
    QList<QStringView> pieces;
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == separator)
        ++start;
    if (start >= text.size())
        return pieces;
    const qsizetype at = text.indexOf(separator, start);
    if (at < 0) {
        pieces.append(text.mid(start));
        return pieces;
    }
    pieces.append(text.mid(start, at - start));
    // A separator at the very end adds no second piece, so "1.3-" gives just "1.3".
    if (at + 1 < text.size())
        pieces.append(text.mid(at + 1));
    return pieces;
}

QList<qint64> dottedNumbers(QStringView text)
{
    QList<qint64> numbers;
    // Empty pieces vanish while unreadable ones keep their position as 0: "1..2" gives 1, 2 and
    // "1.x.3" gives 1, 0, 3.
    for (QStringView piece : text.split(QLatin1Char('.'), Qt::SkipEmptyParts))
        numbers.append(plainInteger(piece).value_or(0));
    return numbers;
}

// Negative, zero or positive as `a` orders before, with or after `b`, a missing position
// counting as 0.
int compareNumbers(const QList<qint64>& a, const QList<qint64>& b)
{
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = i < a.size() ? a.at(i) : 0;
        const qint64 y = i < b.size() ? b.at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

std::optional<qint64> plainInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // An empty text or a lone sign is not a number.
    if (i >= text.size())
        return std::nullopt;
    // Accumulated as a negative number so that the lowest value fits.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined. The division rounds
        // towards zero, which makes the bound exact: at -922337203685477580 a next digit of 8
        // still fits and gives the lowest value, while 9 is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart, so 9223372036854775808 is out of range without
    // a minus sign and valid with one.
    if (value == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -value;
}

Components versionComponents(QStringView version)
{
    // The "+" is cut before the "-", so that a dash inside build metadata does not start a suffix:
    // "1.3+a-b" has the number part "1.3" and no suffix.
    const QList<QStringView> plusPieces = splitOnce(version, QLatin1Char('+'));
    const QStringView withoutBuild = plusPieces.isEmpty() ? version : plusPieces.first();
    const QList<QStringView> dashPieces = splitOnce(withoutBuild, QLatin1Char('-'));
    const QStringView core = dashPieces.isEmpty() ? QStringView() : dashPieces.first();
    Components components;
    components.numbers = dottedNumbers(core);
    // Later dashes stay in the suffix: "1.3-beta-2" gives "beta-2". It is copied, so the result
    // does not depend on the viewed text.
    if (dashPieces.size() == 2)
        components.suffix = dashPieces.at(1).toString();
    return components;
}

bool isVersion(QStringView candidate, QStringView reference)
{
    const Components a = versionComponents(candidate);
    const Components b = versionComponents(reference);
    if (const int order = compareNumbers(a.numbers, b.numbers); order != 0)
        return order > 0;
    // Equal versions are not newer in either direction; "1.3+44" and "1.3+45" end here too.
    if (a.suffix == b.suffix)
        return false;
    if (a.suffix.isEmpty())
        return true;
    if (b.suffix.isEmpty())
        return false;
    return NumericStringOrder::compare(a.suffix, b.suffix) > 0;
}

bool isSystemVersionAtLeast(QStringView minimum, const QList<qint64>& system)
{
    const QList<qint64> required = dottedNumbers(minimum);
    // A text made only of dots also yields no numbers and passes.
    if (required.isEmpty())
        return true;
    // Only major, minor and patch of the system count; further positions are 0.
    return compareNumbers(system.mid(0, 3), required) >= 0;
}

bool isSystemVersionAtLeast(QStringView minimum)
{
    const SystemInfo& system = SystemInfo::current();
    return isSystemVersionAtLeast(minimum, {system.majorVersion, system.minorVersion, system.patchVersion});
}

SystemRequirement systemRequirement(const std::optional<QString>& minimum, const QList<qint64>& system)
{
    // A missing minimum differs from an empty one, which goes on to the comparison and counts as
    // met.
    if (!minimum)
        return SystemRequirement::notApplicable;
    return isSystemVersionAtLeast(*minimum, system) ? SystemRequirement::met : SystemRequirement::notMet;
}

SystemRequirement systemRequirement(const std::optional<QString>& minimum)
{
    const SystemInfo& system = SystemInfo::current();
    return systemRequirement(minimum, {system.majorVersion, system.minorVersion, system.patchVersion});
}

} // namespace VersionOrder

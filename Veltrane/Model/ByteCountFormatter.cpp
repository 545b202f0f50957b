/*
 * Turns a byte count into short text. Zero and counts below 1000 are answered first, then a loop
 * climbs the decimal units until the rounded value fits.
 */
#include "Model/ByteCountFormatter.h"

#include <cmath>

namespace ByteCountFormatter {

QString string(qint64 byteCount)
{
    if (byteCount == 0)
        return QStringLiteral("Zero KB");
    const bool negative = byteCount < 0;
    // Magnitude as an unsigned value so that the smallest 64-bit count has no overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(byteCount) : quint64(byteCount);
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (magnitude < 1000) {
        return sign + QString::number(magnitude)
            + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }

    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int fractionDigits[] = {0, 1, 2, 2, 2, 2};
    constexpr int unitCount = int(sizeof(units) / sizeof(units[0]));

    const long double value = static_cast<long double>(magnitude);
    long double scale = 1000.0L;
    for (int index = 0; index < unitCount; ++index, scale *= 1000.0L) {
        const long double factor = std::pow(10.0L, fractionDigits[index]);
        const long double rounded = std::round(value / scale * factor) / factor;
        // Testing the rounded value moves 999999 bytes on: as KB it rounds to 1000, so the next
        // pass makes it 1.0 and the text "1 MB". The last unit takes whatever is left.
        if (rounded < 1000.0L || index == unitCount - 1) {
            QString number = QString::number(double(rounded), 'f', fractionDigits[index]);
            // Only text with a decimal point is trimmed; without this check "500" would shrink to
            // "5".
            if (number.contains(u'.')) {
                while (number.endsWith(u'0'))
                    number.chop(1);
                if (number.endsWith(u'.'))
                    number.chop(1);
            }
            return sign + number + u' ' + QLatin1String(units[index]);
        }
    }
    return QString();
}

} // namespace ByteCountFormatter

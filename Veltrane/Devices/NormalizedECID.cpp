/*
 * Brings ECID texts to one spelling by reading them into a 64-bit number and printing it again,
 * which drops leading zeros and differences in letter case. ecidFromUDID() checks only the lengths
 * of the UDID's pieces and leaves the digits to normalizedECID().
 */
#include "Devices/NormalizedECID.h"

#include <QStringList>

namespace {

// Compares code units directly, so digits of other scripts give -1 and the whole text is refused.
int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> normalizedECID(QStringView text)
{
    QStringView rest = text.trimmed();
    if (rest.startsWith(u"0x", Qt::CaseInsensitive))
        rest = rest.mid(2);
    // The sign counts toward the 16 characters, as the text stands.
    if (rest.isEmpty() || rest.size() > 16)
        return std::nullopt;
    QStringView digits = rest;
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | quint64(digit); // at most 16 digits: never overflows
    }
    if (value == 0)
        return std::nullopt;
    // Only the digits are upper-cased, which keeps the prefix's "x" small.
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

std::optional<QString> ecidFromUDID(QStringView udid)
{
    const QList<QStringView> pieces = udid.split(u'-', Qt::SkipEmptyParts);
    if (pieces.size() != 2 || pieces[0].size() != 8 || pieces[1].size() != 16)
        return std::nullopt;
    return normalizedECID(pieces[1]);
}

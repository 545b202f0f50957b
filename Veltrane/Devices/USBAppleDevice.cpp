/*
 * Reads the chip and ECID fields out of a device's USB serial string. Both accessors parse the
 * whole string anew on each call through parseSerialString(), so they follow serialString if it
 * changes and keep no state of their own.
 */
#include "Devices/USBAppleDevice.h"

#include "Devices/NormalizedECID.h"

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmedHorizontally(QStringView text)
{
    while (!text.isEmpty() && isHorizontalSpace(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isHorizontalSpace(text.back()))
        text.chop(1);
    return text;
}

bool isFieldKey(QStringView key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        if (!c.isLetterOrNumber())
            return false;
    }
    return true;
}

} // namespace

QHash<QString, QString> USBAppleDevice::parseSerialString(QStringView text)
{
    QHash<QString, QString> fields;
    qsizetype position = 0;
    const qsizetype end = text.size();
    // Each pass moves position past the colon it found, so the loop ends. In "CPID:8020 ECID:1A"
    // the colon is at 4 and the space at 9, which gives "8020"; the next key then starts at 10.
    while (position < end) {
        const qsizetype colon = text.indexOf(u':', position);
        if (colon < 0)
            break;
        const QStringView key = trimmedHorizontally(text.mid(position, colon - position));
        const qsizetype valueStart = colon + 1;
        QStringView value;
        if (valueStart < end && text[valueStart] == u'[') {
            const qsizetype close = text.indexOf(u']', valueStart + 1);
            // A bracket that is not closed takes the rest of the text as its value.
            const qsizetype valueEnd = close < 0 ? end : close;
            value = text.mid(valueStart + 1, valueEnd - valueStart - 1);
            position = close < 0 ? end : close + 1;
        } else {
            const qsizetype space = text.indexOf(u' ', valueStart);
            const qsizetype valueEnd = space < 0 ? end : space;
            value = text.mid(valueStart, valueEnd - valueStart);
            position = valueEnd;
        }
        // The value is already consumed here, so a refused key drops only its own pair and parsing
        // goes on behind it.
        if (isFieldKey(key))
            fields.insert(key.toString(), value.toString());
        while (position < end && text[position] == u' ')
            ++position;
    }
    return fields;
}

std::optional<QString> USBAppleDevice::ecid() const
{
    const QHash<QString, QString> fields = parseSerialString(serialString);
    const auto field = fields.constFind(QStringLiteral("ECID"));
    if (field != fields.constEnd()) {
        if (std::optional<QString> ecid = normalizedECID(*field))
            return ecid;
    }
    // Reached both when there is no ECID field and when the field does not normalise.
    return ecidFromUDID(serialString);
}

std::optional<QString> USBAppleDevice::cpid() const
{
    const QHash<QString, QString> fields = parseSerialString(serialString);
    const auto field = fields.constFind(QStringLiteral("CPID"));
    if (field == fields.constEnd())
        return std::nullopt;
    return *field;
}

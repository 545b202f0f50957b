#include "Devices/CfgutilText.h"

#include <QChar>

#include <limits>

namespace CfgutilText {

namespace {

// The code point at `i` and its length in UTF-16 units; a lone surrogate stands for itself.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype* length)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *length = 1;
    return c.unicode();
}

char32_t codePointBefore(QStringView text, qsizetype end, qsizetype* length)
{
    const QChar c = text[end - 1];
    if (c.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text[end - 2], c);
    }
    *length = 1;
    return c.unicode();
}

// Unicode white space (the regular expression class \s). Lines hold no line ends, so
// this is in practice the horizontal kind plus the few control spaces.
bool isSpace(QChar c)
{
    return c.isSpace();
}
// A decimal digit of any script (the class \d).
bool isDigit(QChar c)
{
    return c.isDigit();
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

qsizetype skipSpaces(QStringView text, qsizetype i)
{
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return i;
}

qsizetype skipDigits(QStringView text, qsizetype i)
{
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

// Reads ASCII digits as an int; nothing for other digits or an overflow.
std::optional<int> asciiInt(QStringView digits)
{
    qint64 value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return int(value);
}

// Matches "Step\s+(\d+)\s+of\s+(\d+)" at `start`; returns the end of the match and the
// two digit runs. A digit run is greedy and followed by something that is not a digit,
// so no backtracking can find another match at the same start.
std::optional<qsizetype> matchPosition(QStringView text, qsizetype start, QStringView* first, QStringView* second)
{
    if (!text.sliced(start).startsWith(u"Step"))
        return std::nullopt;
    qsizetype i = start + 4;
    qsizetype next = skipSpaces(text, i);
    if (next == i)
        return std::nullopt;
    i = next;
    next = skipDigits(text, i);
    if (next == i)
        return std::nullopt;
    *first = text.sliced(i, next - i);
    i = next;
    next = skipSpaces(text, i);
    if (next == i)
        return std::nullopt;
    i = next;
    if (!text.sliced(i).startsWith(u"of"))
        return std::nullopt;
    i += 2;
    next = skipSpaces(text, i);
    if (next == i)
        return std::nullopt;
    i = next;
    next = skipDigits(text, i);
    if (next == i)
        return std::nullopt;
    *second = text.sliced(i, next - i);
    return next;
}

} // namespace

bool isHorizontalSpace(char32_t c)
{
    if (c < 0x80) // the only ASCII space separator is the space itself
        return c == U' ' || c == U'\t';
    return QChar::category(c) == QChar::Separator_Space;
}

QStringView trimmedHorizontally(QStringView text)
{
    // Most lines start and end with a printable ASCII character: nothing to decode.
    if (text.isEmpty())
        return text;
    const char16_t first = text.front().unicode();
    const char16_t last = text.back().unicode();
    if (first > u' ' && first < 0x80 && last > u' ' && last < 0x80)
        return text;
    qsizetype begin = 0;
    qsizetype end = text.size();
    qsizetype length = 0;
    while (begin < end && isHorizontalSpace(codePointAt(text, begin, &length)))
        begin += length;
    while (end > begin && isHorizontalSpace(codePointBefore(text, end, &length)))
        end -= length;
    return text.sliced(begin, end - begin);
}

QStringView strippingStepPosition(QStringView text)
{
    QStringView first;
    QStringView second;
    const std::optional<qsizetype> end = matchPosition(text, 0, &first, &second);
    if (!end || *end >= text.size() || text[*end] != u':')
        return text;
    return text.sliced(skipSpaces(text, *end + 1));
}

QStringView strippingDevicePrefix(QStringView text)
{
    static constexpr QStringView marker = u"(ECID: ";
    for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + 1)) {
        if (at > 0 && text[at - 1] != u' ')
            continue;
        qsizetype i = at + marker.size();
        if (text.sliced(i).startsWith(u"0x", Qt::CaseInsensitive))
            i += 2;
        const qsizetype digits = i;
        while (i < text.size() && isHexDigit(text[i]))
            ++i;
        if (i == digits || !text.sliced(i).startsWith(u"):"))
            continue;
        i += 2;
        while (i < text.size() && isHorizontalSpace(text[i].unicode()))
            ++i;
        return text.sliced(i);
    }
    return text;
}

bool isErrorLine(QStringView line)
{
    if (line.contains(u": Error:"))
        return true;
    return trimmedHorizontally(strippingDevicePrefix(trimmedHorizontally(line)))
        .startsWith(u"cfgutil: error", Qt::CaseInsensitive);
}

std::optional<StepPosition> stepPosition(QStringView text)
{
    for (qsizetype start = text.indexOf(u"Step"); start >= 0; start = text.indexOf(u"Step", start + 1)) {
        QStringView first;
        QStringView second;
        if (!matchPosition(text, start, &first, &second))
            continue;
        const std::optional<int> index = asciiInt(first);
        const std::optional<int> total = asciiInt(second);
        if (!index || !total)
            return std::nullopt;
        return StepPosition{*index, *total};
    }
    return std::nullopt;
}

std::optional<double> firstPercentage(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        const qsizetype end = skipDigits(text, i);
        if (end < text.size() && text[end] == u'%') {
            const QStringView digits = text.sliced(i, end - i);
            for (QChar c : digits) {
                if (c < u'0' || c > u'9')
                    return std::nullopt;
            }
            return digits.toDouble();
        }
        i = end;
    }
    return std::nullopt;
}

} // namespace CfgutilText

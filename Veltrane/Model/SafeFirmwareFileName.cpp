#include "Model/SafeFirmwareFileName.h"

#include <QChar>

namespace {

// Lower-casing maps only "I", "P", "S" and "W" onto the letters of "ipsw" (a dotted
// capital I lower-cases to two characters), so an ASCII comparison is exact here.
bool hasFirmwareExtension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QStringView extension = name.mid(dot + 1);
    const char16_t expected[] = u"ipsw";
    if (extension.size() != 4)
        return false;
    for (qsizetype i = 0; i < 4; ++i) {
        char16_t c = extension[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != expected[i])
            return false;
    }
    return true;
}

// The UTF-8 length is at least the UTF-16 length and at most three times it, so only
// names in between need encoding (which also settles how an unpaired surrogate counts).
bool fitsInBytes(QStringView name, qsizetype limit)
{
    if (name.size() > limit)
        return false;
    if (name.size() * 3 <= limit)
        return true;
    return name.toUtf8().size() <= limit;
}

} // namespace

namespace SafeFirmwareFileName {

bool containsControlCharacters(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i].unicode();
        // ASCII has controls (below 0x20, and 0x7F) and no format characters.
        if (scalar < 0x80) {
            if (scalar < 0x20 || scalar == 0x7F)
                return true;
            continue;
        }
        if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

bool isSafe(QStringView name)
{
    return !name.isEmpty() && !name.front().isSpace() && !name.back().isSpace() && !name.startsWith(QLatin1Char('.'))
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'))
        && !containsControlCharacters(name) && fitsInBytes(name, 255) && hasFirmwareExtension(name);
}

} // namespace SafeFirmwareFileName

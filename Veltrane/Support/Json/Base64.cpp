/*
 * Converts between bytes and padded Base64 text. Decoding looks each character up in a table built
 * at compile time and gathers four 6-bit values into three bytes. isValid() applies the same
 * length, padding and character checks as decode() but builds no output, so both accept the same
 * texts.
 */
#include "Support/Json/Base64.h"

#include <array>

namespace {

// Real values are 0 to 63, so bit 7 survives OR-ing and reveals an invalid character among
// several.
constexpr quint8 invalid = 0xFF;

constexpr std::array<quint8, 128> makeTable()
{
    std::array<quint8, 128> table{};
    for (auto& value : table)
        value = invalid;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (quint8 i = 0; i < 64; ++i)
        table[quint8(alphabet[i])] = i;
    return table;
}

constexpr std::array<quint8, 128> table = makeTable();

inline quint32 valueOf(char16_t c)
{
    // The range check keeps non-ASCII characters from indexing past the table.
    return c < 128 ? table[c] : invalid;
}

} // namespace

namespace Base64 {

void appendEncoded(QByteArray& out, const QByteArray& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype start = out.size();
    const qsizetype length = bytes.size();
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.resize(start + (length + 2) / 3 * 4);
    char* target = out.data() + start;
    const auto* source = reinterpret_cast<const quint8*>(bytes.constData());
    qsizetype i = 0;
    for (; i + 3 <= length; i += 3, target += 4) {
        // For "Man" the bits are 0x4D616E, which split into 19, 22, 5 and 46, giving "TWFu".
        const quint32 bits = (quint32(source[i]) << 16) | (quint32(source[i + 1]) << 8) | source[i + 2];
        target[0] = alphabet[bits >> 18];
        target[1] = alphabet[(bits >> 12) & 63];
        target[2] = alphabet[(bits >> 6) & 63];
        target[3] = alphabet[bits & 63];
    }
    // One or two bytes are left over; the missing ones count as zero bits, so "M" alone becomes
    // "TQ==".
    if (i < length) {
        const bool two = i + 1 < length;
        const quint32 bits = (quint32(source[i]) << 16) | (two ? quint32(source[i + 1]) << 8 : 0);
        target[0] = alphabet[bits >> 18];
        target[1] = alphabet[(bits >> 12) & 63];
        target[2] = two ? alphabet[(bits >> 6) & 63] : '=';
        target[3] = '=';
    }
}

bool isValid(QStringView text)
{
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return false;
    if (length == 0)
        return true;
    // The length is at least 4 here, so looking back two characters stays in range.
    const qsizetype padding = text[length - 1] != u'=' ? 0 : text[length - 2] == u'=' ? 2 : 1;
    const char16_t* source = reinterpret_cast<const char16_t*>(text.utf16());
    quint32 seen = 0;
    for (qsizetype i = 0; i < length - padding; ++i)
        seen |= valueOf(source[i]);
    return (seen & 0x80) == 0;
}

std::optional<QByteArray> decode(QStringView text)
{
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return std::nullopt;
    if (length == 0)
        return QByteArray();
    qsizetype padding = 0;
    if (text[length - 1] == u'=') {
        padding = text[length - 2] == u'=' ? 2 : 1;
    }
    // Eight characters ending in one '=' give 8 / 4 * 3 - 1 = 5 bytes.
    QByteArray out(length / 4 * 3 - padding, Qt::Uninitialized);
    char* target = out.data();
    const char16_t* source = reinterpret_cast<const char16_t*>(text.utf16());

    // Every full group but the last.
    const qsizetype fullGroups = length / 4 - 1;
    // Padding is not expected in these groups, so a '=' here is rejected like any other invalid
    // character.
    for (qsizetype group = 0; group < fullGroups; ++group, source += 4) {
        const quint32 a = valueOf(source[0]);
        const quint32 b = valueOf(source[1]);
        const quint32 c = valueOf(source[2]);
        const quint32 d = valueOf(source[3]);
        if ((a | b | c | d) & 0x80) // an invalid character maps to 0xFF
            return std::nullopt;
        const quint32 bits = (a << 18) | (b << 12) | (c << 6) | d;
        target[0] = char(bits >> 16);
        target[1] = char(bits >> 8);
        target[2] = char(bits);
        target += 3;
    }

    // The last group, which may carry the padding.
    const quint32 a = valueOf(source[0]);
    const quint32 b = valueOf(source[1]);
    // Padding is replaced by zero before the check, since looking up '=' would yield invalid.
    const quint32 c = padding == 2 ? 0 : valueOf(source[2]);
    const quint32 d = padding >= 1 ? 0 : valueOf(source[3]);
    if ((a | b | c | d) & 0x80)
        return std::nullopt;
    const quint32 bits = (a << 18) | (b << 12) | (c << 6) | d;
    target[0] = char(bits >> 16);
    // The output has no room for padded bytes: "TQ==" writes only 0x4D.
    if (padding < 2)
        target[1] = char(bits >> 8);
    if (padding < 1)
        target[2] = char(bits);
    return out;
}

} // namespace Base64

/*
 * Fills printf-style texts in one pass from left to right. fill() copies plain text across and
 * hands what follows a '%' to parseSpecifier(), which records it in a Specifier; render() then
 * converts the matching argument accordingly. Whole numbers go through printf with a rebuilt
 * format, decimal numbers through formatDouble(), and text through padText(). Filled text is not
 * scanned again, so a '%' inside an argument stays as it is.
 */
#include "Support/L10n/StringFormat.h"

#include <QByteArray>

#include <array>
#include <charconv>
#include <cmath>

namespace L10n {

namespace {

// One parsed specifier. A width or precision of -1 means none was written, which differs from a
// written 0: "%.0f" prints no decimals, "%f" prints six.
struct Specifier
{
    int position = 0; // 1-based; 0 when the specifier is not positional
    QByteArray flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
};

bool isFlag(QChar c)
{
    return c == u'-' || c == u'+' || c == u' ' || c == u'0' || c == u'#';
}

// Reads a run of decimal digits at `pos`; returns -1 when there is none.
int digits(const QString& s, qsizetype& pos)
{
    const qsizetype start = pos;
    qint64 n = 0;
    while (pos < s.size() && s.at(pos).isDigit() && s.at(pos).unicode() < 128) {
        // The cap keeps n from overflowing on a long run of digits; the whole run is still
        // consumed.
        n = std::min<qint64>(n * 10 + (s.at(pos).unicode() - '0'), 9999);
        ++pos;
    }
    return pos == start ? -1 : int(n);
}

// Parses a specifier starting just after '%'. On success `pos` is moved past it.
bool parseSpecifier(const QString& s, qsizetype& pos, Specifier& specifier)
{
    qsizetype p = pos;
    {
        // Leading digits are a position only if '$' follows, so they are read with a separate
        // index: "%2$5d" gives position 2 and width 5, while "%05d" is read again as flag 0 and
        // width 5.
        qsizetype q = p;
        const int n = digits(s, q);
        if (n > 0 && q < s.size() && s.at(q) == u'$') {
            specifier.position = n;
            p = q + 1;
        }
    }
    while (p < s.size() && isFlag(s.at(p)))
        specifier.flags += char(s.at(p++).unicode());
    specifier.width = digits(s, p);
    if (p < s.size() && s.at(p) == u'.') {
        ++p;
        // A '.' without digits means precision 0, as in C.
        specifier.precision = std::max(digits(s, p), 0);
    }
    // Length modifiers carry no meaning here: every whole number is 64-bit.
    while (p < s.size() && QStringView(u"hlqLzjt").contains(s.at(p)))
        ++p;
    if (p >= s.size())
        return false;
    const QChar c = s.at(p);
    if (!QStringView(u"@dDiuUxXoOfFeEgGcsS").contains(c))
        return false;
    // Lower case folds variants such as F and S into the letters render() switches on. X, E and G
    // are put back below because their case shows in the output.
    specifier.conversion = char(c.toLower().unicode());
    if (c == u'X' || c == u'E' || c == u'G')
        specifier.conversion = char(c.unicode());
    if (c == u'D')
        specifier.conversion = 'd';
    if (c == u'U')
        specifier.conversion = 'u';
    if (c == u'O')
        specifier.conversion = 'o';
    pos = p + 1;
    return true;
}

QByteArray printfPrefix(const Specifier& specifier)
{
    QByteArray f = "%" + specifier.flags;
    if (specifier.width >= 0)
        f += QByteArray::number(specifier.width);
    if (specifier.precision >= 0)
        f += "." + QByteArray::number(specifier.precision);
    return f;
}

QString padText(const QString& text, const Specifier& specifier)
{
    // An absent width (-1) is below every text length, so it never pads. Longer text is not cut.
    if (specifier.width <= text.size())
        return text;
    const QString pad(specifier.width - text.size(), u' ');
    return specifier.flags.contains('-') ? text + pad : pad + text;
}

// A decimal number as C's printf writes it (correctly rounded, '.' as separator), with
// flags and width, independent of the process locale.
QString formatDouble(double value, const Specifier& specifier)
{
    const int precision = specifier.precision >= 0 ? specifier.precision : 6;
    // signbit also sees the sign of -0.0, which a comparison with 0 would miss.
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    QByteArray body;
    if (std::isnan(magnitude)) {
        body = "nan";
    } else if (std::isinf(magnitude)) {
        body = "inf";
    } else {
        std::chars_format style = std::chars_format::fixed;
        if (specifier.conversion == 'e' || specifier.conversion == 'E')
            style = std::chars_format::scientific;
        else if (specifier.conversion == 'g' || specifier.conversion == 'G')
            style = std::chars_format::general;
        // %g counts significant digits, and C takes a precision of 0 as 1.
        const int digits = (style == std::chars_format::general && precision == 0) ? 1 : precision;
        std::array<char, 400> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, style, digits);
        if (result.ec != std::errc())
            return QString();
        body = QByteArray(buffer.data(), result.ptr - buffer.data());
    }
    if (specifier.conversion == 'E' || specifier.conversion == 'G')
        body = body.toUpper();
    QByteArray sign;
    if (negative)
        sign = "-";
    else if (specifier.flags.contains('+'))
        sign = "+";
    else if (specifier.flags.contains(' '))
        sign = " ";
    const qsizetype length = sign.size() + body.size();
    // Zeros go between sign and digits: -3.5 with "%08.2f" has the body "3.50" and length 5, so
    // three zeros give "-0003.50". Infinity and NaN are padded with spaces instead.
    if (specifier.width > length && !specifier.flags.contains('-') && specifier.flags.contains('0')
        && std::isfinite(value))
        body = QByteArray(specifier.width - length, '0') + body;
    return padText(QString::fromLatin1(sign + body), specifier);
}

QString render(const Specifier& specifier, const QVariant& arg)
{
    if (!arg.isValid())
        return QString();
    switch (specifier.conversion) {
    case '@':
    case 's': {
        QString text = arg.toString();
        // Precision shortens %s but not %@: "%.3s" turns "abcdef" into "abc".
        if (specifier.conversion == 's' && specifier.precision >= 0)
            text.truncate(specifier.precision);
        return padText(text, specifier);
    }
    case 'c': {
        const QString text =
            arg.typeId() == QMetaType::QString ? arg.toString().left(1) : QString(QChar(char16_t(arg.toUInt())));
        return padText(text, specifier);
    }
    case 'd':
    case 'i': {
        bool ok = false;
        const qlonglong n = arg.toLongLong(&ok);
        if (!ok)
            return QString();
        // The appended "lld" must match the 64-bit argument, whatever length modifier the text
        // had: "%05d" becomes "%05lld", and 42 prints as "00042".
        return QString::asprintf((printfPrefix(specifier) + "lld").constData(), n);
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        bool ok = false;
        qulonglong n = arg.toULongLong(&ok);
        // A value that fails as unsigned, such as the text "-1", gets a second try as signed.
        if (!ok) {
            const qlonglong signedValue = arg.toLongLong(&ok);
            if (!ok)
                return QString();
            n = qulonglong(signedValue); // two's complement, as printf would show it
        }
        return QString::asprintf((printfPrefix(specifier) + "ll" + specifier.conversion).constData(), n);
    }
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
        bool ok = false;
        const double d = arg.toDouble(&ok);
        if (!ok)
            return QString();
        return formatDouble(d, specifier);
    }
    default: return QString();
    }
}

} // namespace

QString StringFormat::fill(const QString& format, const QVariantList& arguments)
{
    if (!format.contains(u'%'))
        return format;
    QString out;
    out.reserve(format.size() + 16);
    qsizetype next = 0; // index of the next in-order argument
    qsizetype pos = 0;
    while (pos < format.size()) {
        const qsizetype percent = format.indexOf(u'%', pos);
        if (percent < 0) {
            out += QStringView(format).mid(pos);
            break;
        }
        out += QStringView(format).mid(pos, percent - pos);
        pos = percent + 1;
        if (pos < format.size() && format.at(pos) == u'%') {
            out += u'%';
            ++pos;
            continue;
        }
        Specifier specifier;
        qsizetype after = pos;
        // On failure pos still stands just after the '%', so the next round copies the following
        // characters as plain text.
        if (!parseSpecifier(format, after, specifier)) {
            out += u'%'; // not a specifier: keep the text as written
            continue;
        }
        pos = after;
        // Only a plain specifier advances next: "%2$@ %@" with the arguments a and b gives "b a".
        const qsizetype index = specifier.position > 0 ? specifier.position - 1 : next++;
        out += render(specifier, index < arguments.size() ? arguments.at(index) : QVariant());
    }
    return out;
}

} // namespace L10n

/*
 * Serializes a value tree to XML text by walking it depth first and appending to one shared byte
 * array. Every text and key passes through escaped(), which can refuse it; a refusal or a date out
 * of range ends the walk and travels up as false. The half-written output is then dropped, so a
 * caller never receives a partial list.
 */
#include "Automation/PropertyListWriter.h"

#include <QDateTime>

#include <cmath>

namespace {

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z in seconds since 2001-01-01T00:00:00Z.
constexpr double firstDate = -63113904000.0;
constexpr double lastDate = 252423993599.0;

// The characters XML 1.0 allows: of the control characters below 0x20, only tab, line feed and
// carriage return.
bool isXmlCharacter(char32_t code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
        || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Works on UTF-16 units and returns UTF-8, or nothing as soon as one character cannot be written.
std::optional<QByteArray> escaped(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text[index];
        char32_t code = character.unicode();
        // A valid pair stands for a code point from 0x10000 to 0x10FFFF, all of which XML allows,
        // so both units are copied unchecked and the index skips the second.
        if (character.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(character, text[index + 1]);
            result.append(character).append(text[++index]);
            continue;
        }
        if (character.isSurrogate() || !isXmlCharacter(code))
            return std::nullopt;
        if (character == QLatin1Char('&'))
            result.append(QLatin1String("&amp;"));
        else if (character == QLatin1Char('<'))
            result.append(QLatin1String("&lt;"));
        else if (character == QLatin1Char('>'))
            result.append(QLatin1String("&gt;"));
        else if (character == QLatin1Char('\r'))
            result.append(QLatin1String("&#13;")); // a reader turns a bare CR into a line feed
        else
            result.append(character);
    }
    return result.toUtf8();
}

// The depth sets the number of tabs. On false, out may already hold part of the value.
bool write(const PropertyListValue& value, int depth, QByteArray& out)
{
    const QByteArray indent(depth, '\t');
    switch (value.type()) {
    case PropertyListValue::Type::boolean:
        out += indent + (value.toBoolean() ? "<true/>\n" : "<false/>\n");
        return true;
    case PropertyListValue::Type::integer:
        out += indent + "<integer>" + QByteArray::number(qlonglong(value.toInteger())) + "</integer>\n";
        return true;
    case PropertyListValue::Type::real:
        // With 17 significant digits a finite double reads back as exactly the same number.
        out += indent + "<real>" + QByteArray::number(value.toReal(), 'g', 17) + "</real>\n";
        return true;
    case PropertyListValue::Type::date: {
        // Whole seconds of the years 1 to 9999, the range the text form has.
        const double seconds = std::floor(value.toReal());
        // Written as a negation so that NaN, which fails both comparisons, is refused as well. It
        // must come before the conversion to qint64 below. Rounding is downward: -0.5 becomes -1,
        // the last second of 2000.
        if (!(seconds >= firstDate && seconds <= lastDate))
            return false;
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime moment = reference.addSecs(qint64(seconds));
        // The Z is literal text, correct because the reference moment is in UTC.
        out += indent + "<date>" + moment.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toLatin1() + "</date>\n";
        return true;
    }
    case PropertyListValue::Type::string: {
        const auto text = escaped(value.toString());
        if (!text)
            return false;
        out += indent + "<string>" + *text + "</string>\n";
        return true;
    }
    case PropertyListValue::Type::data:
        out += indent + "<data>\n" + indent + value.toData().toBase64() + "\n" + indent + "</data>\n";
        return true;
    case PropertyListValue::Type::array:
        if (value.toArray().isEmpty()) {
            out += indent + "<array/>\n";
            return true;
        }
        out += indent + "<array>\n";
        for (const PropertyListValue& element : value.toArray()) {
            if (!write(element, depth + 1, out))
                return false;
        }
        out += indent + "</array>\n";
        return true;
    case PropertyListValue::Type::dictionary:
        if (value.toDictionary().isEmpty()) {
            out += indent + "<dict/>\n";
            return true;
        }
        out += indent + "<dict>\n";
        // QMap iterates in ascending key order, so equal dictionaries give the same bytes.
        for (auto entry = value.toDictionary().cbegin(); entry != value.toDictionary().cend(); ++entry) {
            const auto key = escaped(entry.key());
            if (!key)
                return false;
            out += indent + "\t<key>" + *key + "</key>\n";
            if (!write(entry.value(), depth + 1, out))
                return false;
        }
        out += indent + "</dict>\n";
        return true;
    }
    return false;
}

} // namespace

std::optional<QByteArray> PropertyListWriter::xml(const PropertyListValue& value)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n";
    // The top value starts at depth 0, so it is not indented inside the plist element.
    if (!write(value, 0, out))
        return std::nullopt;
    out += "</plist>\n";
    return out;
}

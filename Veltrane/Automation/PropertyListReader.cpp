/*
 * Turns the bytes of a property list into a PropertyListValue tree, choosing between two readers
 * by the first six bytes. XmlReader walks forward through a stream of elements, while BinaryReader
 * first checks the trailer at the end of the buffer and then follows object numbers through the
 * offset table. Both descend recursively from one top value and pass failure upward as an empty
 * optional, so a caller gets the whole tree or nothing. They share the limits on depth and on the
 * number of values. A reader object keeps its position or counters afterwards, so it serves a
 * single read().
 */
#include "Automation/PropertyListReader.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <cstring>
#include <limits>

namespace {

// The top value has depth 0, so a value at depth 64 is still read and one at depth 65 fails the
// whole list. This also bounds the recursion, and with it the stack.
constexpr int maximumDepth = 64;
// Shared objects of a binary list may be referenced many times; bound the expanded tree.
constexpr qsizetype maximumValues = 100000;

// --- XML ------------------------------------------------------------------------------

// "2026-01-02T03:04:05Z", the form of a date element: UTC, whole seconds.
std::optional<PropertyListValue> dateValue(const QString& text)
{
    // Checked before parsing because Qt's ISO parser also takes other forms, such as a date
    // without a time.
    static const QRegularExpression form(
        QStringLiteral("\\A[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // The pattern only checks digits, so an impossible date such as month 13 is caught here.
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid() || moment.date().year() < 1)
        return std::nullopt;
    // Midnight on 2001-01-02 gives 86400; moments before 2001 give negative numbers.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return PropertyListValue::date(double(reference.secsTo(moment)));
}

// The position of the stream is the state its methods share: a value or key that was read leaves
// it on its own end element, from where the loops in readValue() step to the next sibling or to
// the parent's end.
class XmlReader
{
public:
    explicit XmlReader(const QByteArray& bytes) : m_xml(bytes) {}

    std::optional<PropertyListValue> read()
    {
        if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("plist"))
            return std::nullopt;
        if (!m_xml.readNextStartElement())
            return std::nullopt;
        auto value = readValue(0);
        if (!value)
            return std::nullopt;
        // Nothing may follow the one value but the end of the plist element.
        if (m_xml.readNextStartElement() || m_xml.hasError() || m_xml.name() != QLatin1String("plist"))
            return std::nullopt;
        // After the closing plist tag, comments and blank text may still follow; another element
        // or other text rejects the list.
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement
                || (token == QXmlStreamReader::Characters && !m_xml.isWhitespace()))
                return std::nullopt;
        }
        if (m_xml.hasError())
            return std::nullopt;
        return value;
    }

private:
    // Reads up to the end tag of the current element. A child element counts as an error, so
    // markup inside a key or a scalar fails the list.
    std::optional<QString> text()
    {
        const QString content = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            return std::nullopt;
        return content;
    }

    // The reader stands on a value's start element; afterwards on its end element.
    std::optional<PropertyListValue> readValue(int depth)
    {
        // Counts dictionaries, arrays and scalars alike, but not keys, which text() reads
        // directly.
        if (depth > maximumDepth || ++m_values > maximumValues)
            return std::nullopt;
        const QString name = m_xml.name().toString();
        if (name == QLatin1String("dict")) {
            PropertyListValue::Dictionary dictionary;
            while (m_xml.readNextStartElement()) {
                if (m_xml.name() != QLatin1String("key"))
                    return std::nullopt;
                const auto key = text();
                // Steps from the key's end tag to its value. A key with no value after it meets
                // the end of the dict here and fails.
                if (!key || dictionary.contains(*key) || !m_xml.readNextStartElement())
                    return std::nullopt;
                auto value = readValue(depth + 1);
                if (!value)
                    return std::nullopt;
                dictionary.insert(*key, *value);
            }
            // The loop ends both at the closing tag and on a stream error; without this check a
            // truncated dict would pass as a complete one.
            if (m_xml.hasError())
                return std::nullopt;
            return PropertyListValue::dictionary(dictionary);
        }
        if (name == QLatin1String("array")) {
            PropertyListValue::Array array;
            while (m_xml.readNextStartElement()) {
                auto value = readValue(depth + 1);
                if (!value)
                    return std::nullopt;
                array.append(*value);
            }
            if (m_xml.hasError())
                return std::nullopt;
            return PropertyListValue::array(array);
        }
        // What is left is text-only elements. An unknown name is read here too, and then falls
        // through to the empty result at the end.
        const auto content = text();
        if (!content)
            return std::nullopt;
        if (name == QLatin1String("string"))
            return PropertyListValue::string(*content);
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            if (!content->isEmpty())
                return std::nullopt;
            return PropertyListValue::boolean(name == QLatin1String("true"));
        }
        if (name == QLatin1String("integer")) {
            bool ok = false;
            // Base 10 refuses a prefix such as 0x, and a number outside 64 signed bits clears ok
            // instead of wrapping.
            const qint64 value = content->trimmed().toLongLong(&ok, 10);
            return ok ? std::optional(PropertyListValue::integer(value)) : std::nullopt;
        }
        if (name == QLatin1String("real")) {
            bool ok = false;
            const double value = content->trimmed().toDouble(&ok);
            return ok ? std::optional(PropertyListValue::real(value)) : std::nullopt;
        }
        if (name == QLatin1String("data")) {
            QByteArray compact = content->toLatin1();
            // Base64 in a list is usually wrapped and indented, and the strict decoding below
            // would abort on that white space.
            compact.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
            const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
            return decoded ? std::optional(PropertyListValue::data(*decoded)) : std::nullopt;
        }
        if (name == QLatin1String("date"))
            return dateValue(content->trimmed());
        return std::nullopt;
    }

    QXmlStreamReader m_xml;
    qsizetype m_values = 0;
};

// --- Binary ("bplist00") ------------------------------------------------------------------

class BinaryReader
{
public:
    explicit BinaryReader(const QByteArray& bytes) : m_bytes(bytes) {}

    std::optional<PropertyListValue> read()
    {
        constexpr qsizetype headerSize = 8;
        constexpr qsizetype trailerSize = 32;
        // The smallest list has 41 bytes: the header, one byte of objects or offsets, and the
        // trailer. The trailer reads below rely on this check.
        if (m_bytes.size() < headerSize + trailerSize + 1 || !m_bytes.startsWith("bplist00"))
            return std::nullopt;
        const qsizetype trailer = m_bytes.size() - trailerSize;
        m_offsetSize = quint8(m_bytes[trailer + 6]);
        m_referenceSize = quint8(m_bytes[trailer + 7]);
        const auto objectCount = unsignedAt(trailer + 8, 8);
        const auto topObject = unsignedAt(trailer + 16, 8);
        const auto offsetTable = unsignedAt(trailer + 24, 8);
        // The order matters: the widths are checked before the division, and the division bounds
        // the object count so that the multiplication after it cannot overflow. Once this passes,
        // the offset table lies wholly between the header and the trailer.
        if (!objectCount || !topObject || !offsetTable || m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1
            || m_referenceSize > 8 || *objectCount == 0 || *topObject >= *objectCount || *offsetTable < headerSize
            || *offsetTable >= quint64(trailer) || *objectCount > quint64(trailer) / m_offsetSize
            || *offsetTable + *objectCount * m_offsetSize > quint64(trailer))
            return std::nullopt;
        m_objectCount = *objectCount;
        m_offsetTable = qsizetype(*offsetTable);
        return object(*topObject, 0);
    }

private:
    // Reads big-endian: the bytes 0x01 0x2C give 300. Nothing comes back for a range outside the
    // buffer or a width outside 1 to 8.
    std::optional<quint64> unsignedAt(qsizetype offset, qsizetype size) const
    {
        if (offset < 0 || size < 1 || size > 8 || offset + size > m_bytes.size())
            return std::nullopt;
        quint64 value = 0;
        for (qsizetype index = 0; index < size; ++index)
            value = (value << 8) | quint8(m_bytes[offset + index]);
        return value;
    }

    // A count from a marker's low nibble, or from the integer that follows it (0xF).
    // `cursor` moves past whatever was read.
    std::optional<quint64> count(quint8 marker, qsizetype& cursor) const
    {
        const quint8 low = marker & 0x0F;
        if (low != 0x0F)
            return low;
        // For marker 0x5F followed by 0x10 0x14, the low nibble of 0x10 gives a width of one byte,
        // the count is 20 and the cursor moves on by 2.
        if (cursor >= m_offsetTable)
            return std::nullopt;
        const quint8 intMarker = quint8(m_bytes[cursor]);
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            return std::nullopt;
        const qsizetype size = qsizetype(1) << (intMarker & 0x0F);
        const auto value = unsignedAt(cursor + 1, size);
        if (!value || cursor + 1 + size > m_offsetTable)
            return std::nullopt;
        cursor += 1 + size;
        return value;
    }

    // Whether `length` bytes from `cursor` lie inside the object area.
    bool fits(qsizetype cursor, quint64 length) const
    {
        // Comparing with the space left, rather than adding length to the cursor, keeps a huge
        // length from overflowing. The first test keeps the subtraction from going negative.
        return cursor <= m_offsetTable && length <= quint64(m_offsetTable - cursor);
    }

    // Looks the object number up in the offset table, then decodes by the high nibble of the
    // marker byte. Arrays and dictionaries call back into it for each reference, so a shared
    // object is decoded again every time it is met.
    std::optional<PropertyListValue> object(quint64 index, int depth)
    {
        // Unlike in the XML form, keys are objects too and count: a dictionary with one entry uses
        // three values. An index still in m_visiting means that a container holds itself.
        if (index >= m_objectCount || depth > maximumDepth || ++m_values > maximumValues || m_visiting.contains(index))
            return std::nullopt;
        const auto offset = unsignedAt(m_offsetTable + qsizetype(index) * m_offsetSize, m_offsetSize);
        // An object must start after the 8-byte header and before the offset table.
        if (!offset || *offset < 8 || *offset >= quint64(m_offsetTable))
            return std::nullopt;
        qsizetype cursor = qsizetype(*offset);
        const quint8 marker = quint8(m_bytes[cursor++]);
        const quint8 kind = marker >> 4;
        switch (kind) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return PropertyListValue::boolean(marker == 0x09);
            return std::nullopt;
        case 0x1: {
            const quint8 power = marker & 0x0F;
            if (power <= 3) {
                const qsizetype size = qsizetype(1) << power;
                if (!fits(cursor, quint64(size)))
                    return std::nullopt;
                // Reading the optional directly relies on the fits() check just before it.
                const quint64 raw = *unsignedAt(cursor, size);
                // Eight-byte integers are signed; shorter ones unsigned.
                std::int64_t value = 0;
                // Copies the bit pattern, so eight bytes of 0xFF become -1, whereas a single byte
                // 0xFF stays 255.
                std::memcpy(&value, &raw, sizeof value);
                return PropertyListValue::integer(size == 8 ? value : std::int64_t(raw));
            }
            if (power == 4 && fits(cursor, 16)) {
                const quint64 high = *unsignedAt(cursor, 8);
                const quint64 low = *unsignedAt(cursor + 8, 8);
                // A 16-byte integer is taken only when its value is not negative and fits 64
                // signed bits.
                if (high != 0 || low > quint64(std::numeric_limits<std::int64_t>::max()))
                    return std::nullopt;
                return PropertyListValue::integer(std::int64_t(low));
            }
            return std::nullopt;
        }
        case 0x2:
        case 0x3: {
            const quint8 power = marker & 0x0F;
            // Reals have 4 or 8 bytes, dates only 8.
            if ((kind == 0x3 && marker != 0x33) || (power != 2 && power != 3))
                return std::nullopt;
            const qsizetype size = qsizetype(1) << power;
            if (!fits(cursor, quint64(size)))
                return std::nullopt;
            const quint64 raw = *unsignedAt(cursor, size);
            double value = 0;
            if (size == 4) {
                const auto narrow = quint32(raw);
                float single = 0;
                std::memcpy(&single, &narrow, sizeof single);
                value = single;
            } else {
                std::memcpy(&value, &raw, sizeof value);
            }
            return kind == 0x3 ? PropertyListValue::date(value) : PropertyListValue::real(value);
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            const auto length = count(marker, cursor);
            // Kind 0x6 counts UTF-16 units, so 5 units take 10 bytes.
            const quint64 byteLength = kind == 0x6 && length ? *length * 2 : length.value_or(0);
            // The doubling above can wrap: a count of 2^63 would become 0 bytes and fit. Comparing
            // the count itself with the table offset rules that out.
            if (!length || (kind == 0x6 && *length > quint64(m_offsetTable)) || !fits(cursor, byteLength))
                return std::nullopt;
            const QByteArray bytes = m_bytes.mid(cursor, qsizetype(byteLength));
            if (kind == 0x4)
                return PropertyListValue::data(bytes);
            if (kind == 0x5) {
                for (const char byte : bytes) {
                    if (quint8(byte) > 0x7F)
                        return std::nullopt;
                }
                return PropertyListValue::string(QString::fromLatin1(bytes));
            }
            QString text(qsizetype(*length), Qt::Uninitialized);
            // The units are stored high byte first: 0x20 0xAC becomes U+20AC.
            for (qsizetype unit = 0; unit < qsizetype(*length); ++unit)
                text[unit] = QChar(char16_t((quint8(bytes[unit * 2]) << 8) | quint8(bytes[unit * 2 + 1])));
            return PropertyListValue::string(text);
        }
        case 0xA:
        case 0xD: {
            const auto length = count(marker, cursor);
            // A dictionary stores two references per entry, an array one.
            const quint64 references = kind == 0xD && length ? *length * 2 : length.value_or(0);
            if (!length || *length > quint64(m_offsetTable) || !fits(cursor, references * m_referenceSize))
                return std::nullopt;
            const auto referenceAt = [&](quint64 position) {
                return unsignedAt(cursor + qsizetype(position) * m_referenceSize, m_referenceSize);
            };
            // Marks this container for as long as its children are read. Scalars hold no
            // references and need no mark.
            m_visiting.insert(index);
            std::optional<PropertyListValue> result;
            if (kind == 0xA) {
                PropertyListValue::Array array;
                bool ok = true;
                for (quint64 position = 0; ok && position < *length; ++position) {
                    const auto reference = referenceAt(position);
                    auto element = reference ? object(*reference, depth + 1) : std::nullopt;
                    ok = element.has_value();
                    if (ok)
                        array.append(*element);
                }
                if (ok)
                    result = PropertyListValue::array(array);
            } else {
                PropertyListValue::Dictionary dictionary;
                bool ok = true;
                for (quint64 position = 0; ok && position < *length; ++position) {
                    const auto keyReference = referenceAt(position);
                    // All key references come first, then all value references: with 3 entries,
                    // the key at position 1 belongs to the value at position 4.
                    const auto valueReference = referenceAt(*length + position);
                    auto key = keyReference ? object(*keyReference, depth + 1) : std::nullopt;
                    auto value = valueReference ? object(*valueReference, depth + 1) : std::nullopt;
                    ok = key && value && key->isString() && !dictionary.contains(key->toString());
                    if (ok)
                        dictionary.insert(key->toString(), *value);
                }
                if (ok)
                    result = PropertyListValue::dictionary(dictionary);
            }
            // Removed on success and failure alike, so a container used in two places is accepted;
            // only one nested in itself is a loop.
            m_visiting.remove(index);
            return result;
        }
        default: return std::nullopt;
        }
    }

    // Only a reference: the buffer must outlive the reader.
    const QByteArray& m_bytes;
    qsizetype m_offsetSize = 0;
    qsizetype m_referenceSize = 0;
    quint64 m_objectCount = 0;
    // Also the end of the object area, which fits() and count() measure against, so read() sets it
    // before the first object() call.
    qsizetype m_offsetTable = 0;
    qsizetype m_values = 0;
    QSet<quint64> m_visiting;
};

} // namespace

std::optional<PropertyListValue> PropertyListReader::read(const QByteArray& bytes)
{
    // Tests only the start of the signature, so a binary list of another version is refused by
    // BinaryReader and not tried as XML.
    if (bytes.startsWith("bplist"))
        return BinaryReader(bytes).read();
    return XmlReader(bytes).read();
}

#include "Support/Json/JsonReader.h"

#include "Support/Json/Base64.h"
#include "Support/Json/JsonNumberScanner.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QSet>
#include <QVarLengthArray>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

namespace Json {

namespace {

// Beyond this magnitude a double no longer holds every integer, so an integer that Qt's
// parser produced from a decimal may not be the number that was written.
constexpr qint64 exactDoubleLimit = qint64(1) << 53;
constexpr double twoTo63 = 9223372036854775808.0;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the JSON number `token` denotes exactly the integer `n`.
bool denotesExactly(const char* p, const char* end, qint64 n)
{
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    QVarLengthArray<char, 32> digits;
    qint64 exponent = 0;
    for (; p < end && isDigit(*p); ++p)
        digits.append(*p);
    if (p < end && *p == '.') {
        for (++p; p < end && isDigit(*p); ++p) {
            digits.append(*p);
            --exponent;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == '+' || *p == '-'))
            negativeExponent = *p++ == '-';
        qint64 written = 0;
        for (; p < end && isDigit(*p); ++p)
            written = std::min<qint64>(written * 10 + (*p - '0'), 1'000'000'000);
        exponent += negativeExponent ? -written : written;
    }
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == '0')
        ++first;
    qsizetype last = digits.size();
    if (first == last)
        return n == 0;
    while (digits[last - 1] == '0') {
        --last;
        ++exponent;
    }
    // A fraction, or at least 10^19, which is past the 64-bit range.
    if (exponent < 0 || (last - first) + exponent > 19)
        return false;
    quint64 magnitude = 0;
    for (qsizetype i = first; i < last; ++i)
        magnitude = magnitude * 10 + quint64(digits[i] - '0');
    for (qint64 i = 0; i < exponent; ++i)
        magnitude *= 10;
    if (negative)
        return n < 0 && magnitude == quint64(-(n + 1)) + 1;
    return n >= 0 && magnitude == quint64(n);
}

// Qt's parser keeps an integer literal that fits in 64 bits as it is; any other number goes
// through a double, which it stores as an integer when the double is integral and in range.
// For magnitudes of 2^53 and more that integer may differ from the text.
enum class LargeInteger { no, exact, inexact };

// Whether Qt stores `literal` as an integer of 2^53 or more, and whether the text spells it.
LargeInteger largeIntegerOf(QByteArrayView literal)
{
    const char* const start = literal.data();
    const char* const end = start + literal.size();
    qint64 n = 0;
    if (const auto [rest, error] = std::from_chars(start, end, n); error == std::errc() && rest == end)
        return n >= exactDoubleLimit || n <= -exactDoubleLimit ? LargeInteger::exact : LargeInteger::no;
    double d = 0;
    if (const auto [rest, error] = std::from_chars(start, end, d); error != std::errc() || rest != end)
        return LargeInteger::no;
    if (!(d >= -twoTo63 && d < twoTo63) || std::trunc(d) != d)
        return LargeInteger::no; // kept as a double
    n = qint64(d);
    if (n < exactDoubleLimit && n > -exactDoubleLimit)
        return LargeInteger::no;
    return denotesExactly(start, end, n) ? LargeInteger::exact : LargeInteger::inexact;
}

// The paths of the numbers in `text` that Qt stored as large integers they do not spell.
// Where a member is named twice, the one Qt keeps (the last) decides.
QSet<QString> inexactIntegerPaths(const QByteArray& text)
{
    QSet<QString> found;
    JsonNumberScanner::scan(text, [&found](QByteArrayView literal, const CodingPath& path) {
        switch (largeIntegerOf(literal)) {
        case LargeInteger::inexact: found.insert(JsonNumberScanner::pathKey(path)); break;
        case LargeInteger::exact:
            if (!found.isEmpty())
                found.remove(JsonNumberScanner::pathKey(path));
            break;
        case LargeInteger::no: break;
        }
    });
    return found;
}

QString foundDescription(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a bool");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("a dictionary");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

QString numberText(const QVariant& number)
{
    if (number.typeId() == QMetaType::LongLong)
        return QString::number(number.toLongLong());
    return QString::number(number.toDouble(), 'g', QLocale::FloatingPointShortest);
}

bool isAscii(QUtf8StringView text)
{
    for (const auto c : text) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

QJsonValue lookUp(const QJsonObject& object, QAnyStringView key)
{
    return key.visit([&object](auto view) -> QJsonValue {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>) {
            if (isAscii(view))
                return object.value(QLatin1StringView(reinterpret_cast<const char*>(view.data()), view.size()));
            return object.value(view.toString());
        } else {
            return object.value(view);
        }
    });
}

bool isUuidText(const QString& text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace

// The document text, kept to tell exact large integers from rounded ones by their place in
// the document (two numbers of the same value may be one exact and one rounded). It is
// scanned once, on the first read of an integer of 2^53 or more.
class JsonReader::Document
{
public:
    explicit Document(QByteArray text) : m_text(std::move(text)) {}
    // A document read in pieces, whose rounded large integers were found as it was read.
    explicit Document(QSet<QString> inexact) : m_inexact(std::move(inexact))
    {
        std::call_once(m_scanned, [] {});
    }

    bool isInexact(const CodingPath& path) const
    {
        std::call_once(m_scanned, [this] {
            m_inexact = inexactIntegerPaths(m_text);
            m_text = QByteArray();
        });
        return !m_inexact.isEmpty() && m_inexact.contains(JsonNumberScanner::pathKey(path));
    }

private:
    mutable QByteArray m_text;
    mutable std::once_flag m_scanned;
    mutable QSet<QString> m_inexact; // JsonNumberScanner::pathKey of each
};

struct JsonReader::PathNode
{
    std::shared_ptr<const PathNode> parent; // null at the root
    CodingKey key;                          // unused at the root
    const Document* document = nullptr;
    std::shared_ptr<const Document> ownedDocument; // held by the root
};

JsonReader::JsonReader(const QJsonValue& value) : m_value(value) {}

JsonReader::JsonReader(QJsonValue value, std::shared_ptr<const PathNode> container, CodingKey key)
    : m_value(std::move(value)), m_container(std::move(container)), m_key(std::move(key))
{
}

JsonReader JsonReader::parse(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        throw DecodingError::dataCorrupted({},
                                           QStringLiteral("The given data was not valid JSON: %1 at offset %2.")
                                               .arg(error.errorString())
                                               .arg(error.offset));
    }
    // The text is kept (shared, not copied) for the large-integer check; text that only
    // borrows its bytes is copied, since its owner may release them before we are done.
    QByteArray text = data;
    if (!text.data_ptr().isMutable())
        text = QByteArray(data.constData(), data.size());
    auto root = std::make_shared<PathNode>();
    root->ownedDocument = std::make_shared<const Document>(std::move(text));
    root->document = root->ownedDocument.get();
    JsonReader reader(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    reader.m_node = std::move(root);
    return reader;
}

std::optional<QJsonValue> JsonReader::numberValue(QByteArrayView literal, bool* inexact)
{
    *inexact = false;
    const char* const start = literal.data();
    const char* const end = start + literal.size();
    qint64 n = 0;
    if (const auto [rest, error] = std::from_chars(start, end, n); error == std::errc() && rest == end)
        return QJsonValue(n);
    double d = 0;
    if (const auto [rest, error] = std::from_chars(start, end, d); error != std::errc() || rest != end)
        return std::nullopt; // past the range of a double (or not a number): Qt refuses it
    if (!(d >= -twoTo63 && d < twoTo63) || std::trunc(d) != d)
        return QJsonValue(d);
    *inexact = largeIntegerOf(literal) == LargeInteger::inexact;
    return QJsonValue(qint64(d));
}

JsonReader JsonReader::streamed(QJsonValue value, const CodingPath& path, QSet<QString> inexactPaths)
{
    auto root = std::make_shared<PathNode>();
    root->ownedDocument = std::make_shared<const Document>(std::move(inexactPaths));
    root->document = root->ownedDocument.get();
    if (path.isEmpty()) {
        JsonReader reader(std::move(value));
        reader.m_node = std::move(root);
        return reader;
    }
    std::shared_ptr<const PathNode> container = root;
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        auto link = std::make_shared<PathNode>();
        link->parent = container;
        link->key = path.at(i);
        link->document = root->document;
        container = std::move(link);
    }
    return JsonReader(std::move(value), std::move(container), path.last());
}

std::shared_ptr<const JsonReader::PathNode> JsonReader::node() const
{
    if (m_node)
        return m_node;
    auto link = std::make_shared<PathNode>();
    if (m_container) {
        link->parent = m_container;
        link->key = m_key;
        link->document = m_container->document;
    }
    return link;
}

const JsonReader::Document* JsonReader::document() const
{
    const PathNode* anchor = m_container ? m_container.get() : m_node.get();
    return anchor ? anchor->document : nullptr;
}

CodingPath JsonReader::codingPath() const
{
    CodingPath path;
    if (!m_container)
        return path;
    for (const PathNode* link = m_container.get(); link->parent; link = link->parent.get())
        path.append(link->key);
    std::reverse(path.begin(), path.end());
    path.append(m_key);
    return path;
}

QString JsonReader::codingPathText() const
{
    return Json::codingPathText(codingPath());
}

CodingPath JsonReader::pathTo(const QAnyStringView* key) const
{
    CodingPath path = codingPath();
    if (key)
        path.append(CodingKey::member(key->toString()));
    return path;
}

void JsonReader::fail(Kind kind, const QString& debugDescription) const
{
    throw DecodingError(kind, codingPath(), debugDescription);
}

void JsonReader::throwWrongType(const QJsonValue& value, const QAnyStringView* key, const char* typeName) const
{
    const QString type = QString::fromLatin1(typeName);
    if (value.isNull() || value.isUndefined()) {
        throw DecodingError::valueNotFound(type, pathTo(key),
                                           QStringLiteral("Expected %1 value but found null instead.").arg(type));
    }
    throw DecodingError::typeMismatch(
        type, pathTo(key),
        QStringLiteral("Expected to decode %1 but found %2 instead.").arg(type, foundDescription(value)));
}

// Objects

QJsonObject JsonReader::objectValue() const
{
    if (!m_value.isObject())
        throwWrongType(m_value, nullptr, "Dictionary");
    return m_value.toObject();
}

QJsonValue JsonReader::member(QAnyStringView key) const
{
    return lookUp(objectValue(), key);
}

bool JsonReader::contains(QAnyStringView key) const
{
    return !member(key).isUndefined();
}

QStringList JsonReader::keys() const
{
    return objectValue().keys();
}

JsonReader JsonReader::at(QAnyStringView key) const
{
    QJsonValue value = member(key);
    if (value.isUndefined()) {
        const QString name = key.toString();
        throw DecodingError::keyNotFound(name, codingPath(),
                                         QStringLiteral("No value associated with key \"%1\".").arg(name));
    }
    return JsonReader(std::move(value), node(), CodingKey::member(key.toString()));
}

std::optional<JsonReader> JsonReader::optional(QAnyStringView key) const
{
    QJsonValue value = member(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return JsonReader(std::move(value), node(), CodingKey::member(key.toString()));
}

// Arrays

QJsonArray JsonReader::arrayValue() const
{
    if (!m_value.isArray())
        throwWrongType(m_value, nullptr, "Array");
    return m_value.toArray();
}

qsizetype JsonReader::count() const
{
    return arrayValue().size();
}

JsonReader JsonReader::at(qsizetype index) const
{
    const QJsonArray items = arrayValue();
    if (index < 0 || index >= items.size()) {
        CodingPath path = codingPath();
        path.append(CodingKey::index(index));
        throw DecodingError::valueNotFound(
            QStringLiteral("Any"), path,
            QStringLiteral("Index %1 is out of range for an array of %2 elements.").arg(index).arg(items.size()));
    }
    return JsonReader(items.at(index), node(), CodingKey::index(index));
}

QList<JsonReader> JsonReader::elements() const
{
    return array([](const JsonReader& element) { return element; });
}

// Scalars

qint64 JsonReader::readInteger(const QJsonValue& value, const QAnyStringView* key, const char* typeName, qint64 min,
                               qint64 max) const
{
    if (!value.isDouble())
        throwWrongType(value, key, typeName);
    // Qt keeps integers apart from doubles underneath; its variant tells which one this is.
    const QVariant number = value.toVariant();
    bool exact = false;
    qint64 n = 0;
    if (number.typeId() == QMetaType::LongLong) {
        n = number.toLongLong();
        exact = n < exactDoubleLimit && n > -exactDoubleLimit;
        if (!exact) {
            const Document* source = document();
            exact = !source || !source->isInexact(pathTo(key));
        }
    } else {
        const double d = number.toDouble();
        if (d >= -twoTo63 && d < twoTo63 && std::trunc(d) == d) {
            n = qint64(d);
            exact = true;
        }
    }
    if (!exact || n < min || n > max) {
        throw DecodingError::typeMismatch(QString::fromLatin1(typeName), pathTo(key),
                                          QStringLiteral("Parsed JSON number <%1> does not fit in %2.")
                                              .arg(numberText(number), QString::fromLatin1(typeName)));
    }
    return n;
}

template<>
QString JsonReader::read<QString>(const QJsonValue& value, const QAnyStringView* key) const
{
    if (!value.isString())
        throwWrongType(value, key, "String");
    return value.toString();
}

template<>
bool JsonReader::read<bool>(const QJsonValue& value, const QAnyStringView* key) const
{
    if (!value.isBool())
        throwWrongType(value, key, "Bool");
    return value.toBool();
}

template<>
qint64 JsonReader::read<qint64>(const QJsonValue& value, const QAnyStringView* key) const
{
    return readInteger(value, key, "Int64", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

template<>
int JsonReader::read<int>(const QJsonValue& value, const QAnyStringView* key) const
{
    return int(readInteger(value, key, "Int32", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

template<>
double JsonReader::read<double>(const QJsonValue& value, const QAnyStringView* key) const
{
    if (!value.isDouble())
        throwWrongType(value, key, "Double");
    return value.toDouble();
}

template<>
Date JsonReader::read<Date>(const QJsonValue& value, const QAnyStringView* key) const
{
    if (!value.isDouble())
        throwWrongType(value, key, "Date");
    return Date{value.toDouble()};
}

template<>
QByteArray JsonReader::read<QByteArray>(const QJsonValue& value, const QAnyStringView* key) const
{
    if (!value.isString())
        throwWrongType(value, key, "Data");
    // Padded standard Base64 only; Qt alone would let a stray length through.
    if (std::optional<QByteArray> decoded = Base64::decode(value.toString()))
        return std::move(*decoded);
    throw DecodingError::dataCorrupted(pathTo(key), QStringLiteral("Encountered Data is not valid Base64."));
}

template<>
QUuid JsonReader::read<QUuid>(const QJsonValue& value, const QAnyStringView* key) const
{
    if (!value.isString())
        throwWrongType(value, key, "UUID");
    const QString text = value.toString();
    if (!isUuidText(text))
        throw DecodingError::dataCorrupted(pathTo(key),
                                           QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    return QUuid::fromString(text);
}

template<class T>
T JsonReader::requiredMember(QAnyStringView key) const
{
    const QJsonValue value = member(key);
    if (value.isUndefined()) {
        const QString name = key.toString();
        throw DecodingError::keyNotFound(name, codingPath(),
                                         QStringLiteral("No value associated with key \"%1\".").arg(name));
    }
    return read<T>(value, &key);
}

template<class T>
std::optional<T> JsonReader::optionalMember(QAnyStringView key) const
{
    const QJsonValue value = member(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return read<T>(value, &key);
}

QString JsonReader::string() const
{
    return read<QString>(m_value, nullptr);
}
bool JsonReader::boolean() const
{
    return read<bool>(m_value, nullptr);
}
qint64 JsonReader::int64() const
{
    return read<qint64>(m_value, nullptr);
}
int JsonReader::int32() const
{
    return read<int>(m_value, nullptr);
}
double JsonReader::number() const
{
    return read<double>(m_value, nullptr);
}
Date JsonReader::date() const
{
    return read<Date>(m_value, nullptr);
}
QByteArray JsonReader::bytes() const
{
    return read<QByteArray>(m_value, nullptr);
}
QUuid JsonReader::uuid() const
{
    return read<QUuid>(m_value, nullptr);
}

QString JsonReader::string(QAnyStringView key) const
{
    return requiredMember<QString>(key);
}
std::optional<QString> JsonReader::optionalString(QAnyStringView key) const
{
    return optionalMember<QString>(key);
}
bool JsonReader::boolean(QAnyStringView key) const
{
    return requiredMember<bool>(key);
}
std::optional<bool> JsonReader::optionalBoolean(QAnyStringView key) const
{
    return optionalMember<bool>(key);
}
qint64 JsonReader::int64(QAnyStringView key) const
{
    return requiredMember<qint64>(key);
}
std::optional<qint64> JsonReader::optionalInt64(QAnyStringView key) const
{
    return optionalMember<qint64>(key);
}
int JsonReader::int32(QAnyStringView key) const
{
    return requiredMember<int>(key);
}
std::optional<int> JsonReader::optionalInt32(QAnyStringView key) const
{
    return optionalMember<int>(key);
}
double JsonReader::number(QAnyStringView key) const
{
    return requiredMember<double>(key);
}
std::optional<double> JsonReader::optionalNumber(QAnyStringView key) const
{
    return optionalMember<double>(key);
}
Date JsonReader::date(QAnyStringView key) const
{
    return requiredMember<Date>(key);
}
std::optional<Date> JsonReader::optionalDate(QAnyStringView key) const
{
    return optionalMember<Date>(key);
}
QByteArray JsonReader::bytes(QAnyStringView key) const
{
    return requiredMember<QByteArray>(key);
}
std::optional<QByteArray> JsonReader::optionalBytes(QAnyStringView key) const
{
    return optionalMember<QByteArray>(key);
}
QUuid JsonReader::uuid(QAnyStringView key) const
{
    return requiredMember<QUuid>(key);
}
std::optional<QUuid> JsonReader::optionalUuid(QAnyStringView key) const
{
    return optionalMember<QUuid>(key);
}

} // namespace Json

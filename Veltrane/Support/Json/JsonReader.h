#pragma once

#include "Support/Json/CodingKey.h"
#include "Support/Json/Date.h"
#include "Support/Json/DecodingError.h"
#include "Support/Json/JsonTree.h"
#include "Support/Json/RawValue.h"
#include "Support/Json/StringSlab.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Json {

class JsonReader;

// One array of a document read as it arrives (JsonDocumentStream) whose elements are
// decoded while the rest of the text still arrives: the member `member` of the root
// object, or the root array when `member` is empty. A later array(decode) with the same
// function over that array takes the list made already. Should any element fail, the list
// is dropped and array() decodes again, raising the error at its path.
class ArrayPredecoding
{
public:
    template<class T>
    ArrayPredecoding(QByteArray member, T (*decode)(const JsonReader&));

private:
    friend class JsonReader;
    friend class JsonDocumentStream;

    // Collects one array's elements.
    class Collector
    {
    public:
        virtual ~Collector() = default;
        virtual void reserve(qsizetype count) = 0;
        virtual void add(const JsonReader& element) = 0;
        // Takes the elements of a collector of the same array's later elements.
        virtual void append(Collector&& later) = 0;
        virtual std::any finish() = 0; // the list, as array() looks for it
    };
    template<class T>
    class CollectorOf;

    QByteArray m_member;
    std::function<std::unique_ptr<Collector>()> m_collector;
};

// The list of an array decoded as its document arrived, kept with the array's node.
template<class T>
struct PredecodedArray
{
    T (*decode)(const JsonReader&) = nullptr;
    QList<T> values;
};

// A strict view of one JSON value and the coding path that led to it. Every read checks
// the value's type and throws DecodingError at the exact path when it does not fit:
// typeMismatch for a wrong type, valueNotFound for null where a value is required,
// keyNotFound for a missing member, dataCorrupted for a value of the right type that
// cannot be used. Optional members read as absent when missing or null and fail when
// present with the wrong type.
//
// Integers are never cast: int64() accepts only a number that is exactly an integer in
// range. Numbers that Qt's parser rounded to an integer (a decimal beyond 2^53 such as
// 9007199254740993.0, or an integer literal past the 64-bit range) are refused when read
// as integers; they still read as numbers.
//
// parse() reads the text into a JsonTree (RapidJSON's parser), which gives the same values
// as Qt's parser, and leaves to Qt's parser the texts the tree refuses: those come out
// exactly as Qt reads them (and invalid JSON fails with Qt's message).
//
// Readers are cheap to copy (the value is implicitly shared) and the path is kept as a
// chain of shared links that is rendered only when an error is raised. A reader stays
// valid on its own: it keeps alive whatever it refers to.
class JsonReader
{
public:
    using Kind = DecodingError::Kind;

    // Reads a document whose top level is an object or an array. Invalid JSON (or another
    // top level) throws dataCorrupted at the root with the parser's message.
    static JsonReader parse(const QByteArray& data);

    // A reader at the root over a value already in memory.
    explicit JsonReader(const QJsonValue& value = QJsonValue());
    // A reader at the root of a document's tree.
    static JsonReader rootOf(std::shared_ptr<const JsonTree> tree);

    const QJsonValue& value() const;
    bool isNull() const { return type() == QJsonValue::Null; }
    bool isObject() const { return type() == QJsonValue::Object; }
    bool isArray() const { return type() == QJsonValue::Array; }
    bool isString() const { return type() == QJsonValue::String; }
    bool isNumber() const { return type() == QJsonValue::Double; }
    bool isBool() const { return type() == QJsonValue::Bool; }

    CodingPath codingPath() const;
    QString codingPathText() const;

    // Objects. Each throws typeMismatch "Dictionary" (valueNotFound on null) when this
    // value is not an object.
    bool contains(QAnyStringView key) const; // present, even when null
    QStringList keys() const;
    JsonReader at(QAnyStringView key) const;                      // missing: keyNotFound
    std::optional<JsonReader> optional(QAnyStringView key) const; // absent when missing or null

    // Arrays. Each throws typeMismatch "Array" (valueNotFound on null) when this value is
    // not an array.
    qsizetype count() const;
    JsonReader at(qsizetype index) const; // out of range: valueNotFound
    QList<JsonReader> elements() const;

    // Decodes every element with `decodeElement(const JsonReader&)`, each at its indexed path.
    template<class F>
    auto array(F&& decodeElement) const;
    template<class F>
    auto array(QAnyStringView key, F&& decodeElement) const
    {
        return at(key).array(std::forward<F>(decodeElement));
    }
    template<class F>
    auto optionalArray(QAnyStringView key, F&& decodeElement) const
    {
        using Result = decltype(array(std::forward<F>(decodeElement)));
        const std::optional<JsonReader> found = optional(key);
        return found ? std::optional<Result>(found->array(std::forward<F>(decodeElement))) : std::optional<Result>();
    }

    // Scalars: typeMismatch on another type, valueNotFound on null.
    QString string() const;
    bool boolean() const;
    qint64 int64() const;     // exact integers only
    int int32() const;        // exact integers within 32 bits
    double number() const;    // any number
    Date date() const;        // a number of seconds since 2001-01-01 UTC
    QByteArray bytes() const; // Base64 text; bad Base64: dataCorrupted
    QUuid uuid() const;       // "XXXXXXXX-XXXX-…" text; bad text: dataCorrupted

    // Members: the scalar read of the member `key` (missing: keyNotFound), or for the
    // optional forms, absent when missing or null.
    QString string(QAnyStringView key) const;
    std::optional<QString> optionalString(QAnyStringView key) const;
    bool boolean(QAnyStringView key) const;
    std::optional<bool> optionalBoolean(QAnyStringView key) const;
    qint64 int64(QAnyStringView key) const;
    std::optional<qint64> optionalInt64(QAnyStringView key) const;
    int int32(QAnyStringView key) const;
    std::optional<int> optionalInt32(QAnyStringView key) const;
    double number(QAnyStringView key) const;
    std::optional<double> optionalNumber(QAnyStringView key) const;
    Date date(QAnyStringView key) const;
    std::optional<Date> optionalDate(QAnyStringView key) const;
    QByteArray bytes(QAnyStringView key) const;
    std::optional<QByteArray> optionalBytes(QAnyStringView key) const;
    QUuid uuid(QAnyStringView key) const;
    std::optional<QUuid> optionalUuid(QAnyStringView key) const;

    // A raw-value enumeration (Support/Json/RawValue.h) from its text: typeMismatch for
    // another type, valueNotFound on null, dataCorrupted for a string that names no case.
    template<RawRepresentable E>
    E rawValue() const;
    template<RawRepresentable E>
    E rawValue(QAnyStringView key) const
    {
        return at(key).rawValue<E>();
    }
    // Absent when missing or null; fails like rawValue() otherwise.
    template<RawRepresentable E>
    std::optional<E> optionalRawValue(QAnyStringView key) const
    {
        const std::optional<JsonReader> found = optional(key);
        return found ? std::optional<E>(found->rawValue<E>()) : std::optional<E>();
    }

    // Raises an error of `kind` at this reader's path, for checks that records make on
    // values of the right type (an unknown raw value, an inconsistent pair, …).
    [[noreturn]] void fail(Kind kind, const QString& debugDescription) const;
    [[noreturn]] void fail(const QString& debugDescription) const { fail(Kind::dataCorrupted, debugDescription); }

    // For readers that build values from a text read in pieces (JsonObjectStream).
    // The value Qt's parser makes of the number `literal` (an integer when it is integral and
    // fits in 64 bits), and whether that integer is one of 2^53 or more that the text does
    // not spell; none for a literal Qt refuses (out of the range of a double).
    static std::optional<QJsonValue> numberValue(QByteArrayView literal, bool* inexact);
    // A reader over `value` at `path` (its last step is this value's key), in a document
    // whose rounded large integers are at `inexactPaths` (JsonNumberScanner::pathKey).
    static JsonReader streamed(QJsonValue value, const CodingPath& path, QSet<QString> inexactPaths);

private:
    struct PathNode;
    class Document;
    friend class JsonDocumentStream;

    // Reads each element of the root array of `tree` (some elements of a larger document's
    // array, wrapped in one of their own) at its place in that document: the array is the
    // root object's `member` (or the root itself when `member` is empty), the elements
    // numbered from `firstIndex`.
    static void forEachElement(const std::shared_ptr<const JsonTree>& tree, const QString& member, qsizetype firstIndex,
                               const std::function<void(const JsonReader&)>& read);

    // A value about to be read: a node of the document's tree, or else a Qt value.
    struct Slot
    {
        const JsonTree::Node* node = nullptr;
        std::optional<QJsonValue> value; // none with no node: missing

        QJsonValue::Type type() const;
    };

    JsonReader(Slot slot, std::shared_ptr<const PathNode> container, CodingKey key);

    Slot slot() const { return m_treeNode ? Slot{m_treeNode, std::nullopt} : Slot{nullptr, m_value}; }
    QJsonValue::Type type() const;
    // This reader's own link, made for its children.
    std::shared_ptr<const PathNode> node() const;
    const Document* document() const;
    const JsonTree& tree() const;
    QJsonObject objectValue() const;
    QJsonArray arrayValue() const;
    void requireObject() const;
    void requireArray() const;
    // The member's value; Undefined when missing.
    Slot member(QAnyStringView key) const;
    JsonReader element(const std::shared_ptr<const PathNode>& link, qsizetype index) const;
    // One block for the strings of this value when it is a record of a document's tree:
    // open while the record is decoded.
    StringSlab::Scope recordStrings() const;
    template<class T>
    T read(const Slot& value, const QAnyStringView* key) const;
    // The list of this array decoded with `decode` as the document arrived, or null.
    template<class T>
    const QList<T>* predecoded(T (*decode)(const JsonReader&)) const;
    const std::any* attachment() const;
    template<class T>
    T requiredMember(QAnyStringView key) const;
    template<class T>
    std::optional<T> optionalMember(QAnyStringView key) const;
    QString text(const Slot& value) const;
    static double numberOf(const Slot& value);
    qint64 readInteger(const Slot& value, const QAnyStringView* key, const char* typeName, qint64 min,
                       qint64 max) const;
    CodingPath pathTo(const QAnyStringView* key) const;
    [[noreturn]] void throwWrongType(const Slot& value, const QAnyStringView* key, const char* typeName) const;

    QJsonValue m_value;                          // unused when the value is a tree node
    const JsonTree::Node* m_treeNode = nullptr;  // in the tree of the root's document
    std::shared_ptr<const PathNode> m_container; // the link of the value that holds this one; null at the root
    CodingKey m_key;                             // this value's place in its container
    std::shared_ptr<const PathNode> m_node;      // the root's own link (it carries the document)
};

template<class T>
class ArrayPredecoding::CollectorOf final : public ArrayPredecoding::Collector
{
public:
    explicit CollectorOf(T (*decode)(const JsonReader&)) { m_list.decode = decode; }
    void reserve(qsizetype count) override { m_list.values.reserve(count); }
    void add(const JsonReader& element) override { m_list.values.append(m_list.decode(element)); }
    void append(Collector&& later) override
    {
        m_list.values.append(std::move(static_cast<CollectorOf&&>(later).m_list.values));
    }
    std::any finish() override { return std::move(m_list); }

private:
    PredecodedArray<T> m_list;
};

template<class T>
ArrayPredecoding::ArrayPredecoding(QByteArray member, T (*decode)(const JsonReader&))
    : m_member(std::move(member)),
      m_collector([decode]() -> std::unique_ptr<Collector> { return std::make_unique<CollectorOf<T>>(decode); })
{
}

template<class T>
const QList<T>* JsonReader::predecoded(T (*decode)(const JsonReader&)) const
{
    const auto* list = std::any_cast<PredecodedArray<T>>(attachment());
    return list && list->decode == decode ? &list->values : nullptr;
}

template<class F>
auto JsonReader::array(F&& decodeElement) const
{
    using Result = std::decay_t<std::invoke_result_t<F&, const JsonReader&>>;
    const qsizetype size = count();
    if constexpr (std::is_convertible_v<F, Result (*)(const JsonReader&)>) {
        if (const QList<Result>* done = predecoded<Result>(decodeElement))
            return *done;
    }
    const std::shared_ptr<const PathNode> link = node();
    QList<Result> results;
    results.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        const JsonReader reader = element(link, i);
        const StringSlab::Scope strings = reader.recordStrings();
        results.append(std::invoke(decodeElement, reader));
    }
    return results;
}

template<RawRepresentable E>
E JsonReader::rawValue() const
{
    const QString raw = string();
    if (const std::optional<E> value = RawValues::parse<E>(raw))
        return *value;
    fail(QStringLiteral("Cannot initialize %1 from invalid String value %2")
             .arg(QLatin1String(RawValueTable<E>::name), raw));
}

} // namespace Json

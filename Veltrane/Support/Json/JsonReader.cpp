/*
 * Gives strict, typed access to JSON, throwing DecodingError with the coding path of the value at
 * fault. A reader stands either on a node of a JsonTree or on a QJsonValue, so most lookups and
 * reads branch on m_treeNode; parse tries the tree first and falls back on Qt's parser. Readers
 * hang from a chain of shared PathNodes whose root owns the Document, which keeps what all readers
 * of one text share. Scalar accessors go through requiredMember or optionalMember, or straight for
 * the reader's own value, to a read specialisation that checks the type and converts.
 */
#include "Support/Json/JsonReader.h"

#include "Support/Json/Base64.h"
#include "Support/Json/JsonNumber.h"
#include "Support/Json/JsonNumberScanner.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QMutex>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace Json {

namespace {

// Below 2^53 in magnitude every integer has an exact double. From there on gaps appear:
// 9007199254740993 (2^53 + 1) becomes 9007199254740992, so only integers this large need the check
// for rounding.
constexpr qint64 exactDoubleLimit = qint64(1) << 53;
// 2^63 is the first double above the qint64 range. The largest qint64 has no double of its own and
// would round up to this value, so range tests use a strict "less than" here, while -2^63 itself
// is allowed.
constexpr double twoTo63 = 9223372036854775808.0;

// Whether Qt stores `literal` as an integer of 2^53 or more, and whether the text spells it.
enum class LargeInteger { no, exact, inexact };

LargeInteger largeIntegerOf(QByteArrayView literal)
{
    const std::optional<JsonNumber> number = JsonNumber::read(literal);
    if (!number || !number->isLargeInteger())
        return LargeInteger::no;
    return number->inexact ? LargeInteger::inexact : LargeInteger::exact;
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
            // A later exact spelling at the same path clears an earlier inexact one. While nothing
            // has been found there is nothing to clear, so the path key is not built.
            if (!found.isEmpty())
                found.remove(JsonNumberScanner::pathKey(path));
            break;
        // An earlier entry at this path stays in the set, which does no harm: readInteger asks
        // about a path only when Qt's stored integer is 2^53 or more in magnitude.
        case LargeInteger::no: break;
        }
    });
    return found;
}

QString foundDescription(QJsonValue::Type type)
{
    switch (type) {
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

// Integers are printed from the qint64, since going through a double would change the digits of
// large ones. Doubles use the shortest text that reads back as the same value, so 0.1 prints as
// 0.1.
QString numberText(const QVariant& number)
{
    if (number.typeId() == QMetaType::LongLong)
        return QString::number(number.toLongLong());
    return QString::number(number.toDouble(), 'g', QLocale::FloatingPointShortest);
}

bool isAscii(QUtf8StringView text)
{
    for (const auto c : text) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // pass as ASCII.
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

// Looks a key up in whatever encoding the caller holds it. ASCII bytes mean the same in UTF-8 and
// Latin-1, so such a key needs no QString; any other UTF-8 key is converted first, as its
// multi-byte characters would be misread as several Latin-1 ones. A missing key gives Undefined,
// which differs from a JSON null.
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

// Accepts only the 36-character form of 8-4-4-4-12 hex digits, in either case, which puts the
// hyphens at indexes 8, 13, 18 and 23. Braced or unhyphenated forms fail on length alone.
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

// What the readers of one document share. For a document read by Qt's parser: the text,
// kept to tell exact large integers from rounded ones by their place in the document (two
// numbers of the same value may be one exact and one rounded); it is scanned once, on the
// first read of an integer of 2^53 or more. For a document read into a JsonTree: the tree,
// whose nodes know that themselves, and the Qt values made of its nodes on request.
class JsonReader::Document
{
public:
    explicit Document(QByteArray text) : m_text(std::move(text)) {}
    // A document read in pieces, whose rounded large integers were found as it was read.
    explicit Document(QSet<QString> inexact) : m_inexact(std::move(inexact))
    {
        // Spends the once-flag, so that isInexact does not scan the empty m_text and overwrite the
        // set given here.
        std::call_once(m_scanned, [] {});
    }
    explicit Document(std::shared_ptr<const JsonTree> tree) : m_tree(std::move(tree))
    {
        // There is no text to scan for a tree, so the flag is spent here too; tree nodes carry
        // their own inexact mark.
        std::call_once(m_scanned, [] {});
    }

    // The path must be the full one from the top of the document, as the set is keyed by it.
    // Threads that ask at the same time wait for the single scan; after it the set is only read,
    // so no further lock is needed.
    bool isInexact(const CodingPath& path) const
    {
        std::call_once(m_scanned, [this] {
            m_inexact = inexactIntegerPaths(m_text);
            // The set replaces the text, whose memory can go as soon as the scan is done.
            m_text = QByteArray();
        });
        return !m_inexact.isEmpty() && m_inexact.contains(JsonNumberScanner::pathKey(path));
    }

    // Only for a document made from a tree; m_tree is null in the other two kinds. Readers get
    // here only when they hold a tree node.
    const JsonTree& tree() const { return *m_tree; }

    // The document of a part of a spliced array of this one's tree, made once.
    std::shared_ptr<const Document> partDocument(const std::shared_ptr<const JsonTree>& part) const
    {
        const QMutexLocker lock(&m_partsLock);
        // The raw address is a sound key because the Document stored under it holds the part, so
        // the address cannot be reused while the entry stands.
        std::shared_ptr<const Document>& made = m_parts[part.get()];
        if (!made)
            made = std::make_shared<const Document>(part);
        return made;
    }

    // The Qt value of a node of the tree, made once and kept with the document.
    const QJsonValue& expanded(const JsonTree::Node& node) const
    {
        // The lock also covers the conversion, so a node is converted once even when threads race
        // for it. The returned reference outlives the lock: entries are not erased, and an
        // unordered_map does not move its elements when it grows.
        const QMutexLocker lock(&m_expandedLock);
        const auto found = m_expanded.find(&node);
        if (found != m_expanded.end())
            return found->second;
        return m_expanded.emplace(&node, m_tree->toJsonValue(node)).first->second;
    }

private:
    // Empty once scanned, and empty from the start in documents made from a tree or from a ready
    // set.
    mutable QByteArray m_text;
    mutable std::once_flag m_scanned;
    mutable QSet<QString> m_inexact; // JsonNumberScanner::pathKey of each
    // Keeps alive the nodes that readers point at and that m_expanded uses as keys.
    std::shared_ptr<const JsonTree> m_tree;
    mutable QMutex m_expandedLock;
    mutable std::unordered_map<const JsonTree::Node*, QJsonValue> m_expanded;
    mutable QMutex m_partsLock;
    mutable std::unordered_map<const JsonTree*, std::shared_ptr<const Document>> m_parts;
};

// One step of the path from a container up to the root. Links point only upwards, so a reader that
// holds its container keeps the whole chain alive, and with it the document, even after the parent
// readers are gone.
struct JsonReader::PathNode
{
    std::shared_ptr<const PathNode> parent; // null at the root
    CodingKey key;                          // unused at the root
    // Copied from link to link, so the document is found without walking to the root. It does not
    // own; the link that holds ownedDocument is further up the same chain, or is this one. Null
    // when the chain starts from a plain QJsonValue.
    const Document* document = nullptr;
    // Besides the root, the link that element() makes for a part of a spliced array holds one.
    std::shared_ptr<const Document> ownedDocument; // held by the root
};

namespace {

QJsonValue::Type typeOf(const JsonTree::Node& node)
{
    switch (node.type) {
    case JsonTree::Type::null: return QJsonValue::Null;
    case JsonTree::Type::boolean: return QJsonValue::Bool;
    // JSON has one number type, so both kinds report Double; code that must tell an integer from a
    // real looks at node.type itself.
    case JsonTree::Type::integer:
    case JsonTree::Type::real: return QJsonValue::Double;
    case JsonTree::Type::string: return QJsonValue::String;
    case JsonTree::Type::array: return QJsonValue::Array;
    case JsonTree::Type::object: return QJsonValue::Object;
    }
    return QJsonValue::Undefined;
}

} // namespace

// A slot with neither node nor value stands for an absent member and reports Undefined, while a
// JSON null reports Null. Lookups rely on this difference.
QJsonValue::Type JsonReader::Slot::type() const
{
    if (node)
        return typeOf(*node);
    return value ? value->type() : QJsonValue::Undefined;
}

// Such a reader has no path and no document, so readInteger has nothing to ask about rounding and
// takes its large integers as exact.
JsonReader::JsonReader(const QJsonValue& value) : m_value(value) {}

// Only the container and key are stored; the link for this reader's own place is made by node()
// when a child needs it, so reading scalars makes no links. With a tree node in the slot, m_value
// stays null.
JsonReader::JsonReader(Slot slot, std::shared_ptr<const PathNode> container, CodingKey key)
    : m_value(slot.value ? std::move(*slot.value) : QJsonValue()),
      m_treeNode(slot.node),
      m_container(std::move(container)),
      m_key(std::move(key))
{
}

// When no tree can be built, Qt's parser decides: either it reads the text or its message and
// offset go into the error, at the empty path.
JsonReader JsonReader::parse(const QByteArray& data)
{
    if (std::shared_ptr<const JsonTree> tree = JsonTree::build(data))
        return rootOf(std::move(tree));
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
    // isMutable is false for an array with no allocation of its own, such as one made by
    // QByteArray::fromRawData.
    if (!text.data_ptr().isMutable())
        text = QByteArray(data.constData(), data.size());
    auto root = std::make_shared<PathNode>();
    root->ownedDocument = std::make_shared<const Document>(std::move(text));
    root->document = root->ownedDocument.get();
    JsonReader reader(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    reader.m_node = std::move(root);
    return reader;
}

// The reader's node pointer leads into the tree that the root's document owns, so the reader must
// hold the root for as long as it uses the node.
JsonReader JsonReader::rootOf(std::shared_ptr<const JsonTree> tree)
{
    auto root = std::make_shared<PathNode>();
    root->ownedDocument = std::make_shared<const Document>(std::move(tree));
    root->document = root->ownedDocument.get();
    JsonReader reader;
    // Must come before the next line, which moves root away.
    reader.m_treeNode = &root->document->tree().root();
    reader.m_node = std::move(root);
    return reader;
}

// Reads the elements of a tree whose root is an array as if they stood in a larger document, under
// `member` and counted from firstIndex. With member "rows" and firstIndex 100, the third element
// has the path "rows", then 102. With an empty member the index is the whole path. The root is
// taken to be an array without a check.
void JsonReader::forEachElement(const std::shared_ptr<const JsonTree>& tree, const QString& member,
                                qsizetype firstIndex, const std::function<void(const JsonReader&)>& read)
{
    auto root = std::make_shared<PathNode>();
    root->ownedDocument = std::make_shared<const Document>(tree);
    root->document = root->ownedDocument.get();
    std::shared_ptr<const PathNode> container = root;
    if (!member.isEmpty()) {
        auto link = std::make_shared<PathNode>();
        link->parent = root;
        link->key = CodingKey::member(member);
        link->document = root->document;
        container = std::move(link);
    }
    const JsonTree::Node& elements = tree->root();
    for (quint32 i = 0; i < elements.size; ++i) {
        const JsonReader element(Slot{&tree->element(elements, i), std::nullopt}, container,
                                 CodingKey::index(firstIndex + i));
        // Named so that it lasts through the call to read; a temporary would end before it.
        const StringSlab::Scope strings = element.recordStrings();
        read(element);
    }
}

StringSlab::Scope JsonReader::recordStrings() const
{
    return StringSlab::Scope(m_treeNode ? tree().slabUnits(*m_treeNode) : 0);
}

const std::any* JsonReader::attachment() const
{
    return m_treeNode ? tree().attachment(*m_treeNode) : nullptr;
}

// For a tree node the Qt value is built on the first call and kept by the document, so the
// reference lasts as long as the document. Otherwise it refers into this reader and lasts only as
// long as the reader does.
const QJsonValue& JsonReader::value() const
{
    if (m_treeNode)
        return document()->expanded(*m_treeNode);
    return m_value;
}

QJsonValue::Type JsonReader::type() const
{
    return m_treeNode ? typeOf(*m_treeNode) : m_value.type();
}

const JsonTree& JsonReader::tree() const
{
    return document()->tree();
}

// Turns one number literal into a Qt value. *inexact is written on every return, and becomes true
// only for an integer whose stored value differs from its spelling.
std::optional<QJsonValue> JsonReader::numberValue(QByteArrayView literal, bool* inexact)
{
    *inexact = false;
    const std::optional<JsonNumber> number = JsonNumber::read(literal);
    if (!number)
        return std::nullopt; // past the range of a double (or not a number): Qt refuses it
    if (!number->isInteger)
        return QJsonValue(number->real);
    *inexact = number->inexact;
    return QJsonValue(number->integer);
}

// Makes a reader for one value cut out of a larger document, at its full path there. The entries
// of inexactPaths must be full paths too, since readInteger looks them up by the path from the
// top.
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
    // Stops one short, as the last key belongs to the reader itself. For the path "a", "b" there
    // is one link, for "a", and the reader carries "b".
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        auto link = std::make_shared<PathNode>();
        link->parent = container;
        link->key = path.at(i);
        link->document = root->document;
        container = std::move(link);
    }
    return JsonReader(Slot{nullptr, std::move(value)}, std::move(container), path.last());
}

// The link that children of this reader use as their container. Root readers have it ready; others
// make a new one on each call. A reader made from a plain QJsonValue gets a link with no parent
// and no document, which ends the path walk as a root does.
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

// Walks from the container up, so keys come innermost first and are then reversed. For "users", 3,
// "name" the walk gives 3, "users"; reversing gives "users", 3; the reader's own key comes last.
// The walk stops at the link without a parent, whose key is unused.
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

// A null key means the reader's own value; otherwise the member of that name, which need not have
// a reader of its own.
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

// Does not return, and callers rely on that: the lines after their type check use the slot's
// contents unguarded. Null or absent gives valueNotFound, any other type gives typeMismatch.
void JsonReader::throwWrongType(const Slot& value, const QAnyStringView* key, const char* typeName) const
{
    const QString type = QString::fromLatin1(typeName);
    const QJsonValue::Type found = value.type();
    if (found == QJsonValue::Null || found == QJsonValue::Undefined) {
        throw DecodingError::valueNotFound(type, pathTo(key),
                                           QStringLiteral("Expected %1 value but found null instead.").arg(type));
    }
    throw DecodingError::typeMismatch(
        type, pathTo(key),
        QStringLiteral("Expected to decode %1 but found %2 instead.").arg(type, foundDescription(found)));
}

// Objects

void JsonReader::requireObject() const
{
    if (type() != QJsonValue::Object)
        throwWrongType(slot(), nullptr, "Dictionary");
}

// For readers that stand on a Qt value. On a tree node m_value is null and this would give an
// empty object, so callers branch on m_treeNode first.
QJsonObject JsonReader::objectValue() const
{
    requireObject();
    return m_value.toObject();
}

// Throws if this is not an object. An absent member comes back as an Undefined slot and a null one
// as a Null slot, leaving it to the caller whether they differ.
JsonReader::Slot JsonReader::member(QAnyStringView key) const
{
    if (m_treeNode) {
        requireObject();
        if (const JsonTree::Node* found = tree().member(*m_treeNode, key))
            return Slot{found, std::nullopt};
        return Slot{};
    }
    return Slot{nullptr, lookUp(objectValue(), key)};
}

// A member whose value is null counts as contained.
bool JsonReader::contains(QAnyStringView key) const
{
    return member(key).type() != QJsonValue::Undefined;
}

QStringList JsonReader::keys() const
{
    if (m_treeNode) {
        requireObject();
        return tree().keys(*m_treeNode);
    }
    return objectValue().keys();
}

// Only an absent member throws here; a null one gives a reader, whose typed reads then fail with
// valueNotFound.
JsonReader JsonReader::at(QAnyStringView key) const
{
    Slot value = member(key);
    if (value.type() == QJsonValue::Undefined) {
        const QString name = key.toString();
        throw DecodingError::keyNotFound(name, codingPath(),
                                         QStringLiteral("No value associated with key \"%1\".").arg(name));
    }
    return JsonReader(std::move(value), node(), CodingKey::member(key.toString()));
}

// Absent and null both give none, unlike at().
std::optional<JsonReader> JsonReader::optional(QAnyStringView key) const
{
    Slot value = member(key);
    const QJsonValue::Type found = value.type();
    if (found == QJsonValue::Undefined || found == QJsonValue::Null)
        return std::nullopt;
    return JsonReader(std::move(value), node(), CodingKey::member(key.toString()));
}

// Arrays

void JsonReader::requireArray() const
{
    if (type() != QJsonValue::Array)
        throwWrongType(slot(), nullptr, "Array");
}

// As with objectValue, only for readers that stand on a Qt value.
QJsonArray JsonReader::arrayValue() const
{
    requireArray();
    return m_value.toArray();
}

qsizetype JsonReader::count() const
{
    if (m_treeNode) {
        requireArray();
        return qsizetype(m_treeNode->size);
    }
    return arrayValue().size();
}

// `link` is the array's own place, as given by node(). The index is not checked here; at() does
// that before it calls.
JsonReader JsonReader::element(const std::shared_ptr<const PathNode>& link, qsizetype index) const
{
    if (!m_treeNode)
        return JsonReader(Slot{nullptr, arrayValue().at(index)}, link, CodingKey::index(index));
    const JsonTree::Splice* const spliced = tree().splice(*m_treeNode);
    if (!spliced)
        return JsonReader(Slot{&tree().element(*m_treeNode, index), std::nullopt}, link, CodingKey::index(index));
    // An element kept in another tree is read through a link of the same place in the
    // document that carries that tree.
    const JsonTree::Splice::Place place = spliced->locate(index);
    auto inPart = std::make_shared<PathNode>();
    // With the same parent and key, the element's path reads as if the array were whole; only the
    // document differs, so lookups below the element go to the tree that holds it. The index
    // passed on is the one in the whole array.
    inPart->parent = link->parent;
    inPart->key = link->key;
    inPart->ownedDocument = document()->partDocument(place.part);
    inPart->document = inPart->ownedDocument.get();
    return JsonReader(Slot{&place.node, std::nullopt}, std::move(inPart), CodingKey::index(index));
}

// Any index into an empty array throws. The error's path includes the index asked for.
JsonReader JsonReader::at(qsizetype index) const
{
    const qsizetype size = count();
    if (index < 0 || index >= size) {
        CodingPath path = codingPath();
        path.append(CodingKey::index(index));
        throw DecodingError::valueNotFound(
            QStringLiteral("Any"), path,
            QStringLiteral("Index %1 is out of range for an array of %2 elements.").arg(index).arg(size));
    }
    return element(node(), index);
}

// The readers share their container link, so the list stays usable after this reader is gone.
QList<JsonReader> JsonReader::elements() const
{
    return array([](const JsonReader& element) { return element; });
}

// Scalars

qint64 JsonReader::readInteger(const Slot& value, const QAnyStringView* key, const char* typeName, qint64 min,
                               qint64 max) const
{
    if (value.type() != QJsonValue::Double)
        throwWrongType(value, key, typeName);
    bool exact = false;
    qint64 n = 0;
    if (value.node && value.node->type == JsonTree::Type::integer) {
        n = value.node->integer;
        exact = !value.node->inexact;
    } else if (value.node) {
        const double d = value.node->real;
        // The range test must come before the cast, since converting an out-of-range double to
        // qint64 is undefined behaviour. NaN fails the comparisons.
        if (d >= -twoTo63 && d < twoTo63 && std::trunc(d) == d) {
            n = qint64(d);
            exact = true;
        }
    } else {
        // Qt keeps integers apart from doubles underneath; its variant tells which one this is.
        const QVariant number = value.value->toVariant();
        if (number.typeId() == QMetaType::LongLong) {
            n = number.toLongLong();
            // Smaller integers are known to be exact, which spares the path and the scan of the
            // text. Only for larger ones is the document asked, by full path, as the value alone
            // cannot show that it was rounded.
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
    }
    if (!exact || n < min || n > max) {
        // The number is fetched again for the message, because n is still 0 when a fraction or an
        // out-of-range double was refused.
        const QVariant number = value.node ? tree().toJsonValue(*value.node).toVariant() : value.value->toVariant();
        throw DecodingError::typeMismatch(QString::fromLatin1(typeName), pathTo(key),
                                          QStringLiteral("Parsed JSON number <%1> does not fit in %2.")
                                              .arg(numberText(number), QString::fromLatin1(typeName)));
    }
    return n;
}

// Callers check for a string first; Qt's toString would turn any other type into an empty string
// without an error.
QString JsonReader::text(const Slot& value) const
{
    return value.node ? tree().string(*value.node) : value.value->toString();
}

// Does not refuse rounding as readInteger does: an integer of 9007199254740993 comes back as
// 9007199254740992.0.
double JsonReader::numberOf(const Slot& value)
{
    if (!value.node)
        return value.value->toDouble();
    return value.node->type == JsonTree::Type::integer ? double(value.node->integer) : value.node->real;
}

// In this and the following specialisations, key is null when the slot is the reader's own value
// and names the member otherwise, so that an error points at the right place. The type check comes
// first and ensures that the slot holds a node or a value.
template<>
QString JsonReader::read<QString>(const Slot& value, const QAnyStringView* key) const
{
    if (value.type() != QJsonValue::String)
        throwWrongType(value, key, "String");
    return text(value);
}

template<>
bool JsonReader::read<bool>(const Slot& value, const QAnyStringView* key) const
{
    if (value.type() != QJsonValue::Bool)
        throwWrongType(value, key, "Bool");
    return value.node ? value.node->boolean : value.value->toBool();
}

template<>
qint64 JsonReader::read<qint64>(const Slot& value, const QAnyStringView* key) const
{
    return readInteger(value, key, "Int64", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

template<>
int JsonReader::read<int>(const Slot& value, const QAnyStringView* key) const
{
    // The cast cannot lose anything, as readInteger has already held the number to the range of
    // int.
    return int(readInteger(value, key, "Int32", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

template<>
double JsonReader::read<double>(const Slot& value, const QAnyStringView* key) const
{
    if (value.type() != QJsonValue::Double)
        throwWrongType(value, key, "Double");
    return numberOf(value);
}

// Dates are accepted as numbers only, and the number is stored as it stands; a date written as a
// string is a type mismatch.
template<>
Date JsonReader::read<Date>(const Slot& value, const QAnyStringView* key) const
{
    if (value.type() != QJsonValue::Double)
        throwWrongType(value, key, "Date");
    return Date{numberOf(value)};
}

template<>
QByteArray JsonReader::read<QByteArray>(const Slot& value, const QAnyStringView* key) const
{
    if (value.type() != QJsonValue::String)
        throwWrongType(value, key, "Data");
    // Padded standard Base64 only; Qt alone would let a stray length through.
    if (std::optional<QByteArray> decoded = Base64::decode(text(value)))
        return std::move(*decoded);
    throw DecodingError::dataCorrupted(pathTo(key), QStringLiteral("Encountered Data is not valid Base64."));
}

template<>
QUuid JsonReader::read<QUuid>(const Slot& value, const QAnyStringView* key) const
{
    if (value.type() != QJsonValue::String)
        throwWrongType(value, key, "UUID");
    const QString uuidText = text(value);
    // The form is checked before Qt converts, because fromString also takes other forms, such as
    // braced ones, and reports failure only by a null QUuid. That could not be told from a valid
    // text of all zeros.
    if (!isUuidText(uuidText))
        throw DecodingError::dataCorrupted(pathTo(key),
                                           QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    return QUuid::fromString(uuidText);
}

namespace {

// The value of a tree node of the type the reader asks for, read without a check (the
// common case of a record's members); none when the node needs the checked read, which
// then gives the value or the exact error.
template<class T>
std::optional<T> plainValue(const JsonTree&, const JsonTree::Node&)
{
    // Types without a specialisation below (int, double, Date, QByteArray, QUuid) take the checked
    // read.
    return std::nullopt;
}

template<>
std::optional<QString> plainValue<QString>(const JsonTree& tree, const JsonTree::Node& node)
{
    if (node.type != JsonTree::Type::string)
        return std::nullopt;
    return tree.string(node);
}

template<>
std::optional<bool> plainValue<bool>(const JsonTree&, const JsonTree::Node& node)
{
    if (node.type != JsonTree::Type::boolean)
        return std::nullopt;
    return node.boolean;
}

template<>
std::optional<qint64> plainValue<qint64>(const JsonTree&, const JsonTree::Node& node)
{
    // A real may still hold a whole number, and an inexact integer needs its error, so both are
    // left to readInteger.
    if (node.type != JsonTree::Type::integer || node.inexact)
        return std::nullopt;
    return node.integer;
}

} // namespace

// Reads a member without making a reader for it. On a tree object one lookup serves the usual
// case. If the key is absent, or this is no object, the general path below runs and finds the
// exact error. A null member is present, so it fails as valueNotFound, not keyNotFound.
template<class T>
T JsonReader::requiredMember(QAnyStringView key) const
{
    if (m_treeNode && m_treeNode->type == JsonTree::Type::object) {
        const JsonTree& source = tree();
        if (const JsonTree::Node* found = source.member(*m_treeNode, key)) {
            if (std::optional<T> plain = plainValue<T>(source, *found))
                return std::move(*plain);
            return read<T>(Slot{found, std::nullopt}, &key);
        }
    }
    // Throws here already if this reader is not an object.
    const Slot value = member(key);
    if (value.type() == QJsonValue::Undefined) {
        const QString name = key.toString();
        throw DecodingError::keyNotFound(name, codingPath(),
                                         QStringLiteral("No value associated with key \"%1\".").arg(name));
    }
    return read<T>(value, &key);
}

// None stands only for an absent or null member. A member of the wrong type, or a number that does
// not fit, still throws, so bad data is not mistaken for missing data.
template<class T>
std::optional<T> JsonReader::optionalMember(QAnyStringView key) const
{
    if (m_treeNode && m_treeNode->type == JsonTree::Type::object) {
        const JsonTree& source = tree();
        const JsonTree::Node* found = source.member(*m_treeNode, key);
        if (!found || found->type == JsonTree::Type::null)
            return std::nullopt;
        if (std::optional<T> plain = plainValue<T>(source, *found))
            return plain;
        return read<T>(Slot{found, std::nullopt}, &key);
    }
    const Slot value = member(key);
    const QJsonValue::Type found = value.type();
    if (found == QJsonValue::Undefined || found == QJsonValue::Null)
        return std::nullopt;
    return read<T>(value, &key);
}

// The accessors without a key read the reader's own value; the null key makes errors carry the
// reader's own path.
QString JsonReader::string() const
{
    return read<QString>(slot(), nullptr);
}
bool JsonReader::boolean() const
{
    return read<bool>(slot(), nullptr);
}
qint64 JsonReader::int64() const
{
    return read<qint64>(slot(), nullptr);
}
int JsonReader::int32() const
{
    return read<int>(slot(), nullptr);
}
double JsonReader::number() const
{
    return read<double>(slot(), nullptr);
}
Date JsonReader::date() const
{
    return read<Date>(slot(), nullptr);
}
QByteArray JsonReader::bytes() const
{
    return read<QByteArray>(slot(), nullptr);
}
QUuid JsonReader::uuid() const
{
    return read<QUuid>(slot(), nullptr);
}

// The accessors with a key skip the child reader that at(key) would make. The key joins the path
// only when an error or the large-integer check needs it.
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

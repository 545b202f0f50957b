#include "Support/Json/JsonTree.h"

#include "Support/Json/JsonNumber.h"
#include "Support/Json/StringSlab.h"

#include <QJsonArray>
#include <QJsonObject>

#include <rapidjson/reader.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Json {

namespace {

// Whether UTF-8 `text` holds a surrogate code point (ED A0..BF ..). The parser lets one
// through from an escape of an unpaired low surrogate ("\uDC00"), which Qt reads otherwise.
bool holdsSurrogate(const char* text, rapidjson::SizeType length)
{
    const char* end = text + length;
    for (const char* p = text; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, 0xED, size_t(end - p)));
        if (!p)
            return false;
        if (p + 1 < end && uchar(p[1]) >= 0xA0)
            return true;
    }
    return false;
}

// Whether every byte is below 0x80.
bool isAscii(QByteArrayView text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    for (; end - p >= 8; p += 8) {
        quint64 word = 0;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; p < end; ++p) {
        if (uchar(*p) >= 0x80)
            return false;
    }
    return true;
}

// Whether "\u" occurs in the text (a cheap over-estimate of an escape in a string).
bool holdsUnicodeEscape(QByteArrayView text)
{
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); p < end; p += 2) {
        p = static_cast<const char*>(std::memchr(p, '\\', size_t(end - p)));
        if (!p || p + 1 == end)
            return false;
        if (p[1] == 'u')
            return true;
    }
    return false;
}

} // namespace

// Fills a tree from the parser's events. Returning false from an event stops the parse,
// and the text is left to Qt's parser.
class JsonTreeBuilder
{
public:
    JsonTreeBuilder(JsonTree& tree, const char* base, bool checkSurrogates, int depthLimit)
        : m_tree(tree), m_base(base), m_checkSurrogates(checkSurrogates), m_depthLimit(depthLimit)
    {
    }

    bool Null() { return add(JsonTree::Node{}); }
    bool Bool(bool value)
    {
        JsonTree::Node node;
        node.type = JsonTree::Type::boolean;
        node.boolean = value;
        return add(node);
    }
    // Numbers arrive as their text (RawNumber); these are never called.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        const std::optional<JsonNumber> number = JsonNumber::read(QByteArrayView(text, length));
        if (!number)
            return false;
        JsonTree::Node node;
        if (number->isInteger) {
            node.type = JsonTree::Type::integer;
            node.integer = number->integer;
            node.inexact = number->inexact;
        } else {
            node.type = JsonTree::Type::real;
            node.real = number->real;
        }
        return add(node);
    }
    // Strings are unescaped in place, in the tree's own copy of the text.
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_checkSurrogates && holdsSurrogate(text, length))
            return false;
        JsonTree::Node node;
        node.type = JsonTree::Type::string;
        node.first = quint64(text - m_base);
        node.size = length;
        return add(node);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_checkSurrogates && holdsSurrogate(text, length))
            return false;
        m_keyOffset = quint32(text - m_base);
        m_keyLength = length;
        return true;
    }
    bool StartObject() { return open(JsonTree::Type::object); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(JsonTree::Type::array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    bool add(const JsonTree::Node& node)
    {
        if (m_open.empty())
            return false; // a scalar top level
        m_pending.push_back(JsonTree::Entry{m_keyOffset, m_keyLength, quint32(m_tree.m_nodes.size())});
        m_tree.m_nodes.push_back(node);
        return true;
    }

    bool open(JsonTree::Type type)
    {
        if (m_open.size() >= size_t(m_depthLimit))
            return false;
        const auto index = quint32(m_tree.m_nodes.size());
        if (!m_open.empty())
            m_pending.push_back(JsonTree::Entry{m_keyOffset, m_keyLength, index});
        else if (index != 0)
            return false; // a second top level (never sent by the parser)
        JsonTree::Node node;
        node.type = type;
        m_tree.m_nodes.push_back(node);
        m_open.push_back(Open{index, m_pending.size()});
        return true;
    }

    // The container's entries move from the pending list to their own run, in order.
    bool close()
    {
        const Open open = m_open.back();
        m_open.pop_back();
        JsonTree::Node& node = m_tree.m_nodes[open.node];
        node.first = quint64(m_tree.m_entries.size());
        node.size = quint32(m_pending.size() - open.firstPending);
        m_tree.m_entries.insert(m_tree.m_entries.end(), m_pending.begin() + qsizetype(open.firstPending),
                                m_pending.end());
        m_pending.resize(open.firstPending);
        return true;
    }

    struct Open
    {
        quint32 node;
        size_t firstPending;
    };

    JsonTree& m_tree;
    const char* const m_base; // the text parsed in place
    const bool m_checkSurrogates;
    const int m_depthLimit;
    std::vector<Open> m_open;
    std::vector<JsonTree::Entry> m_pending; // entries of the containers still open
    quint32 m_keyOffset = 0;
    quint32 m_keyLength = 0;
};

std::shared_ptr<const JsonTree> JsonTree::build(QByteArrayView text)
{
    return build(text, maximumDepth);
}

std::shared_ptr<const JsonTree> JsonTree::build(QByteArrayView text, int depthLimit)
{
    if (text.size() >= std::numeric_limits<qint32>::max())
        return nullptr;
    QByteArray copy;
    copy.reserve(text.size() + paddingBytes);
    copy.append(text);
    return build(std::move(copy), depthLimit);
}

std::shared_ptr<const JsonTree> JsonTree::build(QByteArray&& owned, int depthLimit)
{
    if (owned.size() >= std::numeric_limits<qint32>::max() || depthLimit < 1 || depthLimit > maximumDepth)
        return nullptr;
    auto tree = std::make_shared<JsonTree>();
    // A value takes at least two bytes of text, mostly far more.
    const qsizetype size = owned.size();
    tree->m_nodes.reserve(size_t(size / 16 + 1));
    tree->m_entries.reserve(size_t(size / 16 + 1));
    // Parsed in place: the text ends in a NUL, which the parser takes for the end. The
    // parser's vector reads take whole aligned blocks of 16 bytes, so the NUL's block must
    // lie within the allocation too (a text shared or short of room is copied here).
    owned.reserve(size + paddingBytes);
    tree->m_text = std::move(owned);
    char* const base = tree->m_text.data();
    const QByteArrayView text(base, size);
    // Text of ASCII alone needs no check of its encoding, which costs more than the parse,
    // and then only an escape ("\uDC00") can put a surrogate in a string.
    const bool ascii = isAscii(text);
    const bool escapes = holdsUnicodeEscape(text);
    tree->m_ascii = ascii && !escapes;
    JsonTreeBuilder builder(*tree, base, !tree->m_ascii, depthLimit);
    rapidjson::InsituStringStream stream(base);
    rapidjson::Reader reader;
    // The parser recurses once per level of nesting, which the builder bounds.
    constexpr unsigned flags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = ascii
        ? reader.Parse<flags>(stream, builder)
        : reader.Parse < flags | rapidjson::kParseValidateEncodingFlag > (stream, builder);
    // Anything after a NUL is left to Qt.
    if (result.IsError() || stream.Tell() != size_t(text.size()) || tree->m_nodes.empty())
        return nullptr;
    return tree;
}

JsonTree::Splice::Place JsonTree::Splice::locate(qsizetype index) const
{
    const auto part = size_t(std::upper_bound(ends.begin(), ends.end(), quint64(index)) - ends.begin());
    const JsonTree& tree = *parts[part];
    const qsizetype before = part == 0 ? 0 : qsizetype(ends[part - 1]);
    return Place{parts[part], tree.element(tree.root(), index - before)};
}

const JsonTree::Splice* JsonTree::splice(const Node& array) const
{
    if (m_splices.empty())
        return nullptr;
    const auto found = m_splices.find(indexOf(array));
    return found == m_splices.end() ? nullptr : &found->second;
}

const std::any* JsonTree::attachment(const Node& node) const
{
    if (m_attachments.empty())
        return nullptr;
    const auto found = m_attachments.find(indexOf(node));
    return found == m_attachments.end() ? nullptr : &found->second;
}

const JsonTree::Node* JsonTree::member(const Node& object, QAnyStringView key) const
{
    const Entry* const begin = m_entries.data() + object.first;
    return key.visit([&](auto view) -> const Node* {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>) {
            // The common case, a name given as a literal: lengths first, then the bytes.
            if (quint64(view.size()) > std::numeric_limits<quint32>::max())
                return nullptr;
            const auto length = quint32(view.size());
            const char* const needle = reinterpret_cast<const char*>(view.data());
            const char* const base = m_text.constData();
            // The last of a repeated name counts, as with Qt.
            for (const Entry* entry = begin + object.size; entry != begin;) {
                --entry;
                if (entry->keyLength != length)
                    continue;
                const char* const name = base + entry->keyOffset;
                if (length == 0 || (name[0] == needle[0] && std::memcmp(name, needle, length) == 0))
                    return &m_nodes[entry->node];
            }
        } else {
            for (const Entry* entry = begin + object.size; entry != begin;) {
                --entry;
                const QByteArrayView name = bytes(entry->keyOffset, entry->keyLength);
                if (QAnyStringView::equal(QUtf8StringView(name.data(), name.size()), view))
                    return &m_nodes[entry->node];
            }
        }
        return nullptr;
    });
}

QString JsonTree::text(quint64 offset, quint32 size) const
{
    const QByteArrayView view = bytes(offset, size);
    // Widening is quicker than decoding.
    if (m_ascii) {
        if (std::optional<QString> slabbed = StringSlab::fromLatin1(view))
            return *std::move(slabbed);
        return QString::fromLatin1(view);
    }
    return QString::fromUtf8(view);
}

QString JsonTree::string(const Node& node) const
{
    return text(node.first, node.size);
}

qsizetype JsonTree::slabUnits(const Node& object) const
{
    // A record's strings, not a document's.
    constexpr qsizetype limit = 1024;
    if (object.type != Type::object || !m_ascii)
        return 0;
    qsizetype units = 0;
    for (quint32 i = 0; i < object.size && units <= limit; ++i) {
        const Node& value = m_nodes[m_entries[object.first + i].node];
        if (value.type == Type::string && value.size > 0)
            units += qsizetype(value.size) + 1;
    }
    return units <= limit ? units : 0;
}

QStringList JsonTree::keys(const Node& object) const
{
    // In Qt's order, without repeats.
    QJsonObject names;
    for (quint32 i = 0; i < object.size; ++i) {
        const Entry& entry = m_entries[object.first + i];
        names.insert(text(entry.keyOffset, entry.keyLength), QJsonValue());
    }
    return names.keys();
}

QJsonValue JsonTree::toJsonValue(const Node& node) const
{
    switch (node.type) {
    case Type::null: return QJsonValue(QJsonValue::Null);
    case Type::boolean: return QJsonValue(node.boolean);
    case Type::integer: return QJsonValue(node.integer);
    case Type::real: return QJsonValue(node.real);
    case Type::string: return QJsonValue(string(node));
    case Type::array: {
        QJsonArray elements;
        if (const Splice* spliced = splice(node)) {
            for (const std::shared_ptr<const JsonTree>& part : spliced->parts) {
                const Node& held = part->root();
                for (quint32 i = 0; i < held.size; ++i)
                    elements.append(part->toJsonValue(part->element(held, i)));
            }
            return elements;
        }
        for (quint32 i = 0; i < node.size; ++i)
            elements.append(toJsonValue(element(node, i)));
        return elements;
    }
    case Type::object: {
        QJsonObject members;
        for (quint32 i = 0; i < node.size; ++i) {
            const Entry& entry = m_entries[node.first + i];
            members.insert(text(entry.keyOffset, entry.keyLength), toJsonValue(m_nodes[entry.node]));
        }
        return members;
    }
    }
    return QJsonValue();
}

} // namespace Json

#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <any>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Json {

// A compact read-only tree of one JSON document, for reading large documents quickly: one
// pass of RapidJSON's parser over a copy of the text fills two flat arrays (values and
// container entries) and unescapes strings and keys in place, and strings become QStrings
// only when they are read.
//
// It holds what Qt's parser would make of the same text: numbers follow JsonNumber (with
// the large-integer rule kept per value), a member named twice reads as its last one, and
// toJsonValue() gives the QJsonValue Qt would have built. Texts whose outcome with Qt is
// not certain are refused (build() gives none) and left to Qt's parser: invalid JSON, a
// top level other than an object or an array, a literal Qt refuses, a string that escapes
// an unpaired surrogate, nesting deeper than `maximumDepth`, a text of 2 GiB or more.
class JsonTree
{
public:
    enum class Type : quint8 { null, boolean, integer, real, string, array, object };

    struct Node
    {
        Type type = Type::null;
        bool boolean = false;
        bool inexact = false; // an integer of 2^53 or more that the text does not spell
        quint32 size = 0;     // bytes of a string, entries of a container
        union
        {
            qint64 integer = 0;
            double real;
            quint64 first; // a string's offset in the text, a container's first entry
        };
    };

    static constexpr int maximumDepth = 512;

    static std::shared_ptr<const JsonTree> build(QByteArrayView text);
    // The same with nesting bounded by `depthLimit` (at most maximumDepth): for a piece of a
    // larger document that sits that much deeper in it.
    static std::shared_ptr<const JsonTree> build(QByteArrayView text, int depthLimit);
    // The same, parsing `text` where it lies (it becomes the tree's own) rather than in a
    // copy: with room for `paddingBytes` past its end, it is not copied at all.
    static std::shared_ptr<const JsonTree> build(QByteArray&& text, int depthLimit);
    static constexpr qsizetype paddingBytes = 32;

    // The index of a node of this tree.
    quint32 indexOf(const Node& node) const { return quint32(&node - m_nodes.data()); }
    // The entry of member `position` (in the text's order) of an object: its value.
    const Node& memberAt(const Node& object, quint32 position) const
    {
        return m_nodes[m_entries[object.first + position].node];
    }

    // The elements of an array kept in other trees (a document read in pieces): each part's
    // root is an array holding the next elements, read in that part's tree.
    struct Splice
    {
        std::vector<std::shared_ptr<const JsonTree>> parts;
        std::vector<quint32> ends; // elements in all parts up to and with each one

        struct Place
        {
            const std::shared_ptr<const JsonTree>& part;
            const Node& node;
        };
        // Where element `index` (in range) lies.
        Place locate(qsizetype index) const;
    };
    // The splice of an array whose elements lie in other trees, or null when they lie in this
    // one (element() reads those).
    const Splice* splice(const Node& array) const;

    // A value kept with a node (set while the tree is made ready), or null.
    const std::any* attachment(const Node& node) const;
    void attach(quint32 node, std::any value) { m_attachments[node] = std::move(value); }

    const Node& root() const { return m_nodes[m_root]; }

    // A member's value (the last one of that name), or null when the object has none.
    const Node* member(const Node& object, QAnyStringView key) const;
    // The element at `index` (in range) of an array that is not spliced.
    const Node& element(const Node& array, qsizetype index) const
    {
        return m_nodes[m_entries[array.first + index].node];
    }

    QString string(const Node& node) const;
    // The room the strings that are `object`'s own members take in a StringSlab, or 0 when
    // that is not worth one (not an object, text other than ASCII, more than a record's worth).
    qsizetype slabUnits(const Node& object) const;
    QStringList keys(const Node& object) const;
    QJsonValue toJsonValue(const Node& node) const;

private:
    friend class JsonTreeBuilder;
    friend class JsonTreeAssembly;

    struct Entry
    {
        quint32 keyOffset = 0; // objects only
        quint32 keyLength = 0;
        quint32 node = 0;
    };

    QByteArrayView bytes(quint64 offset, quint32 size) const
    {
        return QByteArrayView(m_text.constData() + offset, size);
    }
    QString text(quint64 offset, quint32 size) const;

    std::vector<Node> m_nodes; // the root first, or at m_root in an assembled tree
    quint32 m_root = 0;
    std::vector<Entry> m_entries;
    QByteArray m_text;    // the document, its strings unescaped in place
    bool m_ascii = false; // every string and key is ASCII text
    std::unordered_map<quint32, std::any> m_attachments;
    std::unordered_map<quint32, Splice> m_splices;
};

} // namespace Json

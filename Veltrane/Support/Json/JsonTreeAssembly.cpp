#include "Support/Json/JsonTreeAssembly.h"

#include <limits>

namespace Json {

JsonTreeAssembly::JsonTreeAssembly(qint64 textSize)
{
    if (textSize > 0 && textSize < std::numeric_limits<qint32>::max()) {
        m_tree->m_nodes.reserve(size_t(textSize / 16 + 1));
        m_tree->m_entries.reserve(size_t(textSize / 16 + 1));
        m_tree->m_text.reserve(textSize + 32);
    }
}

quint32 JsonTreeAssembly::take(const JsonTree& part)
{
    JsonTree& tree = *m_tree;
    const auto nodeBase = quint32(tree.m_nodes.size());
    const auto entryBase = quint32(tree.m_entries.size());
    const auto textBase = quint32(tree.m_text.size());
    tree.m_text.append(part.m_text);
    for (JsonTree::Node node : part.m_nodes) {
        if (node.type == JsonTree::Type::string)
            node.first += textBase;
        else if (node.type == JsonTree::Type::array || node.type == JsonTree::Type::object)
            node.first += entryBase;
        tree.m_nodes.push_back(node);
    }
    for (JsonTree::Entry entry : part.m_entries) {
        entry.keyOffset += textBase;
        entry.node += nodeBase;
        tree.m_entries.push_back(entry);
    }
    m_ascii = m_ascii && part.m_ascii;
    return nodeBase;
}

bool JsonTreeAssembly::fits(const JsonTree& part) const
{
    // Offsets of keys and entries are 32 bits; the whole text stays below 2 GiB.
    const qint64 limit = std::numeric_limits<qint32>::max();
    return !m_void && !part.m_nodes.empty() && qint64(m_tree->m_text.size()) + part.m_text.size() < limit
        && qint64(m_tree->m_entries.size()) + qint64(part.m_entries.size()) + 2 * qint64(m_elements.size()) < limit
        && qint64(m_tree->m_nodes.size()) + qint64(part.m_nodes.size()) < limit;
}

bool JsonTreeAssembly::append(const JsonTree& part)
{
    if (!fits(part)) {
        m_void = true;
        return false;
    }
    const quint32 nodeBase = take(part);
    // The part's root (its wrapping array) stays behind, unreferenced; its entries are the
    // elements.
    const JsonTree::Node& root = m_tree->m_nodes[nodeBase + part.m_root];
    const auto first = size_t(root.first);
    m_elements.insert(m_elements.end(), m_tree->m_entries.begin() + qsizetype(first),
                      m_tree->m_entries.begin() + qsizetype(first + root.size));
    return true;
}

std::shared_ptr<JsonTree> JsonTreeAssembly::finish(const JsonTree& envelope, quint32& array)
{
    if (!fits(envelope))
        return nullptr;
    const quint32 nodeBase = take(envelope);
    JsonTree& tree = *m_tree;
    tree.m_root = nodeBase + envelope.m_root;
    array += nodeBase;
    JsonTree::Node& filled = tree.m_nodes[array];
    filled.first = quint64(tree.m_entries.size());
    filled.size = quint32(m_elements.size());
    tree.m_entries.insert(tree.m_entries.end(), m_elements.begin(), m_elements.end());
    tree.m_ascii = m_ascii;
    m_void = true; // taken
    return std::move(m_tree);
}

} // namespace Json

/*
 * Collects array pieces in order with a running element total, then hands them to a copy of an
 * envelope tree whose target array is empty. One void flag, set by a refused part or a successful
 * finish, ends further use.
 */
#include "Support/Json/JsonTreeAssembly.h"

#include <limits>

namespace Json {

bool JsonTreeAssembly::append(std::shared_ptr<const JsonTree> part)
{
    const quint64 before = m_splice.ends.empty() ? 0 : m_splice.ends.back();
    if (m_void || !part || part->m_nodes.empty() || part->root().type != JsonTree::Type::array
        || before + part->root().size > std::numeric_limits<quint32>::max()) {
        m_void = true;
        return false;
    }
    // Ends are cumulative: parts of 3 and 2 elements store 3 and 5, so the last end is the total.
    m_splice.ends.push_back(quint32(before + part->root().size));
    m_splice.parts.push_back(std::move(part));
    return true;
}

std::shared_ptr<JsonTree> JsonTreeAssembly::finish(const JsonTree& envelope, quint32 array)
{
    if (m_void || array >= envelope.m_nodes.size())
        return nullptr;
    auto tree = std::make_shared<JsonTree>(envelope);
    JsonTree::Node& filled = tree->m_nodes[array];
    if (filled.type != JsonTree::Type::array || filled.size != 0)
        return nullptr;
    m_void = true; // taken
    if (!m_splice.ends.empty() && m_splice.ends.back() > 0) {
        filled.size = m_splice.ends.back();
        tree->m_splices.emplace(array, std::move(m_splice));
    }
    return tree;
}

} // namespace Json

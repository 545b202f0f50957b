#pragma once

#include "Support/Json/JsonTree.h"

#include <memory>
#include <vector>

namespace Json {

// Puts together the tree of a document read in pieces (JsonArraySplitter): the parts, each
// the tree of some elements of one array wrapped in an array of their own, taken in order
// while the text still arrives, then the envelope (the document with that array empty).
// The result is the tree the whole text builds, up to the order of its nodes.
class JsonTreeAssembly
{
public:
    // Room for a document of about `textSize` bytes (none when unknown).
    explicit JsonTreeAssembly(qint64 textSize = -1);

    // The next part. False (and the assembly is void) when the tree would outgrow its limits.
    bool append(const JsonTree& part);
    // The tree: the envelope, with its empty array at node `array` (of the envelope) holding
    // every part's elements; `array` becomes that node's index in the result. Null when the
    // assembly is void.
    std::shared_ptr<JsonTree> finish(const JsonTree& envelope, quint32& array);

private:
    bool fits(const JsonTree& part) const;
    // Appends `part`'s nodes, entries and text with their references moved along; the
    // index of the part's first node.
    quint32 take(const JsonTree& part);

    std::shared_ptr<JsonTree> m_tree = std::make_shared<JsonTree>();
    std::vector<JsonTree::Entry> m_elements; // of the array, in order
    bool m_ascii = true;
    bool m_void = false;
};

} // namespace Json

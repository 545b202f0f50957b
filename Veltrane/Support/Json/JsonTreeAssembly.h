#pragma once

#include "Support/Json/JsonTree.h"

#include <memory>

namespace Json {

// Puts together the tree of a document read in pieces (JsonArraySplitter): the parts, each
// the tree of some elements of one array wrapped in an array of their own, taken in order
// while the text still arrives, then the envelope (the document with that array empty).
// The parts are not copied: the result is the envelope with that array spliced to them, and
// it reads as the tree the whole text builds.
class JsonTreeAssembly
{
public:
    // The next part. False (and the assembly is void) when the array would hold more
    // elements than a tree counts.
    bool append(std::shared_ptr<const JsonTree> part);
    // The tree: the envelope, its empty array at node `array` holding every part's elements.
    // Null when the assembly is void.
    std::shared_ptr<JsonTree> finish(const JsonTree& envelope, quint32 array);

private:
    JsonTree::Splice m_splice;
    bool m_void = false;
};

} // namespace Json

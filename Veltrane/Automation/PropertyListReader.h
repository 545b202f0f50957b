#pragma once

#include "Automation/PropertyListValue.h"

#include <QByteArray>

#include <optional>

// Reads a property list in the XML form or the binary form ("bplist00") into a value tree.
// Nothing when the bytes are not a well-formed list of either kind: a truncated file, an
// unknown element or object type, a duplicate or non-text dictionary key, a reference
// loop, nesting deeper than 64 levels, or more than 100,000 values in all. Never fetches
// anything (a document type is not followed).
class PropertyListReader
{
public:
    static std::optional<PropertyListValue> read(const QByteArray& bytes);
};

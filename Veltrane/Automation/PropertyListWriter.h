#pragma once

#include "Automation/PropertyListValue.h"

#include <QByteArray>

#include <optional>

// Writes a value tree as an XML property list: the usual header and document type, one
// element per line indented with tabs, dictionary keys in sorted order, dates in whole
// seconds. Nothing when a text holds a character XML cannot carry (a control character,
// an unpaired surrogate) or a date lies outside the years 1 to 9999.
class PropertyListWriter
{
public:
    static std::optional<QByteArray> xml(const PropertyListValue& value);
};

// Property lists, XML and binary ("bplist00"): any bytes read as a value tree or as
// nothing, never fail otherwise. What reads and can be written as XML reads back from that
// XML as the same tree (dates and NaN reals aside, which are compared by their written
// form), and writing it again gives the same bytes.

#include "FuzzInput.h"

#include "Automation/PropertyListReader.h"
#include "Automation/PropertyListWriter.h"

#include <cmath>

namespace {

// Whether the tree holds a date or a NaN real (values whose text form is compared instead).
bool comparesByText(const PropertyListValue& value)
{
    switch (value.type()) {
    case PropertyListValue::Type::date: return true;
    case PropertyListValue::Type::real: return std::isnan(value.toReal());
    case PropertyListValue::Type::array:
        for (const PropertyListValue& element : value.toArray()) {
            if (comparesByText(element))
                return true;
        }
        return false;
    case PropertyListValue::Type::dictionary:
        for (const PropertyListValue& element : value.toDictionary()) {
            if (comparesByText(element))
                return true;
        }
        return false;
    default: return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    const std::optional<PropertyListValue> value = PropertyListReader::read(bytes);
    if (!value)
        return 0;
    const std::optional<QByteArray> written = PropertyListWriter::xml(*value);
    if (!written)
        return 0;
    const std::optional<PropertyListValue> again = PropertyListReader::read(*written);
    FuzzInput::require(again.has_value(), "the written list does not read", *written);
    if (!comparesByText(*value))
        FuzzInput::require(*again == *value, "the written list reads as another value", *written);
    const std::optional<QByteArray> rewritten = PropertyListWriter::xml(*again);
    FuzzInput::require(rewritten == written, "writing is not a fixed point", *written + "\n" + rewritten.value_or("-"));
    return 0;
}

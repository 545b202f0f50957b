/*
 * Builds the values of a property list through one factory per type. Each starts from a default
 * value, sets the type tag and fills a single payload member; the others keep their defaults.
 * Booleans share m_integer with integers, and dates share m_real with reals, so the tag decides
 * what a payload means.
 */
#include "Automation/PropertyListValue.h"

PropertyListValue PropertyListValue::boolean(bool value)
{
    // The tag stays untouched because a default value already is a boolean.
    PropertyListValue result;
    result.m_integer = value ? 1 : 0;
    return result;
}

PropertyListValue PropertyListValue::integer(std::int64_t value)
{
    PropertyListValue result;
    result.m_type = Type::integer;
    result.m_integer = value;
    return result;
}

PropertyListValue PropertyListValue::real(double value)
{
    PropertyListValue result;
    result.m_type = Type::real;
    result.m_real = value;
    return result;
}

PropertyListValue PropertyListValue::date(double secondsSinceReference)
{
    PropertyListValue result;
    result.m_type = Type::date;
    result.m_real = secondsSinceReference;
    return result;
}

PropertyListValue PropertyListValue::string(const QString& value)
{
    PropertyListValue result;
    result.m_type = Type::string;
    result.m_string = value;
    return result;
}

PropertyListValue PropertyListValue::data(const QByteArray& value)
{
    PropertyListValue result;
    result.m_type = Type::data;
    result.m_data = value;
    return result;
}

PropertyListValue PropertyListValue::array(const Array& value)
{
    PropertyListValue result;
    result.m_type = Type::array;
    result.m_array = value;
    return result;
}

PropertyListValue PropertyListValue::dictionary(const Dictionary& value)
{
    PropertyListValue result;
    result.m_type = Type::dictionary;
    result.m_dictionary = value;
    return result;
}

// The tag is compared too, so integer 1 differs from boolean true.
bool operator==(const PropertyListValue&, const PropertyListValue&) = default;

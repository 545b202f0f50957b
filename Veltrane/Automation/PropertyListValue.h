#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

// One value of a property list: a boolean, integer, real, date, string, data, array or
// dictionary (text keys, kept sorted). Integers and reals stay apart, as do booleans and
// integers, so a reader of a launch agent can demand exactly the type it expects.
class PropertyListValue
{
public:
    enum class Type { boolean, integer, real, date, string, data, array, dictionary };
    using Array = QList<PropertyListValue>;
    using Dictionary = QMap<QString, PropertyListValue>;

    PropertyListValue() = default; // the boolean false
    static PropertyListValue boolean(bool value);
    static PropertyListValue integer(std::int64_t value);
    static PropertyListValue real(double value);
    // Seconds since 2001-01-01 00:00:00 UTC, as property lists count them.
    static PropertyListValue date(double secondsSinceReference);
    static PropertyListValue string(const QString& value);
    static PropertyListValue data(const QByteArray& value);
    static PropertyListValue array(const Array& value);
    static PropertyListValue dictionary(const Dictionary& value);

    Type type() const { return m_type; }
    bool isBoolean() const { return m_type == Type::boolean; }
    bool isInteger() const { return m_type == Type::integer; }
    bool isString() const { return m_type == Type::string; }
    bool isArray() const { return m_type == Type::array; }
    bool isDictionary() const { return m_type == Type::dictionary; }

    // The payload of the matching type (false, 0, empty otherwise).
    bool toBoolean() const { return m_type == Type::boolean && m_integer != 0; }
    std::int64_t toInteger() const { return m_type == Type::integer ? m_integer : 0; }
    double toReal() const { return m_type == Type::real || m_type == Type::date ? m_real : 0; }
    const QString& toString() const { return m_string; }
    const QByteArray& toData() const { return m_data; }
    const Array& toArray() const { return m_array; }
    const Dictionary& toDictionary() const { return m_dictionary; }

    // Defined where the type is complete: the equality of the nested lists and maps asks
    // whether this type has one, which an inline default would answer before it is known.
    friend bool operator==(const PropertyListValue&, const PropertyListValue&);

private:
    Type m_type = Type::boolean;
    std::int64_t m_integer = 0;
    double m_real = 0;
    QString m_string;
    QByteArray m_data;
    Array m_array;
    Dictionary m_dictionary;
};

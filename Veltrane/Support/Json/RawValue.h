#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <concepts>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

// Enumerations whose identity is a fixed text (their JSON and settings form). A type opts
// in by specialising RawValueTable with its name (for messages) and one row per case, in
// declaration order:
//
//     template<> struct RawValueTable<PlanRule> {
//         static constexpr const char* name = "PlanRule";
//         static constexpr RawValueRow<PlanRule> rows[] = {
//             {PlanRule::currentRelease, "currentRelease"},
//             {PlanRule::newestSigned, "newestSigned"},
//         };
//     };
//
// and then gets RawValues::text(), RawValues::parse(), RawValues::allCases() and a qHash
// (by raw value, the identity). Parsing is exact and case-sensitive. A value that has no
// row (a cast from a stray integer) is a programming error: text() throws
// std::logic_error instead of quietly answering with the first row. Two rows with the
// same case or the same text (or a text of 64 characters or more) fail to compile.
//
// Tables with more per-case columns than the raw text (title keys, symbols) stay next to
// their functions, look rows up with RawValues::rowOf() (which throws the same way) and
// check with RawValues::coversCases() that they have exactly the enumeration's rows.
template<class E>
struct RawValueRow
{
    E value;
    const char* raw;
};

template<class E>
struct RawValueTable; // specialised next to each enumeration

template<class E>
concept RawRepresentable = std::is_enum_v<E> && requires {
    { RawValueTable<E>::name } -> std::convertible_to<const char*>;
    { RawValueTable<E>::rows[0].value } -> std::convertible_to<E>;
    { RawValueTable<E>::rows[0].raw } -> std::convertible_to<const char*>;
};

namespace RawValues {

namespace detail {

template<RawRepresentable E>
constexpr bool isWellFormed()
{
    const auto& rows = RawValueTable<E>::rows;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if (std::string_view(rows[i].raw).size() >= 64) // see hash()
            return false;
        for (std::size_t j = i + 1; j < std::size(rows); ++j) {
            if (rows[i].value == rows[j].value || std::string_view(rows[i].raw) == std::string_view(rows[j].raw))
                return false;
        }
    }
    return true;
}

// The row of `value`, or null when it has none.
template<RawRepresentable E>
const RawValueRow<E>* find(E value) noexcept
{
    static_assert(isWellFormed<E>(),
                  "a raw-value table names a case or a text twice, or has a text of 64 characters or more");
    for (const auto& row : RawValueTable<E>::rows) {
        if (row.value == value)
            return &row;
    }
    return nullptr;
}

template<RawRepresentable E>
[[noreturn]] void throwNoRow(E value)
{
    throw std::logic_error(std::string("no row for case ") + std::to_string(std::underlying_type_t<E>(value)) + " of "
                           + RawValueTable<E>::name);
}

} // namespace detail

// Every case, in declaration order.
template<RawRepresentable E>
QList<E> allCases()
{
    QList<E> cases;
    for (const auto& row : RawValueTable<E>::rows)
        cases.append(row.value);
    return cases;
}

template<RawRepresentable E>
QString text(E value)
{
    if (const RawValueRow<E>* row = detail::find(value))
        return QString::fromLatin1(row->raw);
    detail::throwNoRow(value);
}

template<RawRepresentable E>
std::optional<E> parse(QStringView text)
{
    for (const auto& row : RawValueTable<E>::rows) {
        if (text == QLatin1String(row.raw))
            return row.value;
    }
    return std::nullopt;
}

// "PlanRule.newestSigned", or "PlanRule(7)" for a value without a row; never throws. For
// logs and test output.
template<RawRepresentable E>
QString describe(E value)
{
    const QString type = QString::fromLatin1(RawValueTable<E>::name);
    if (const RawValueRow<E>* row = detail::find(value))
        return type + QLatin1Char('.') + QLatin1String(row->raw);
    return type + QLatin1Char('(') + QString::number(std::underlying_type_t<E>(value)) + QLatin1Char(')');
}

// The row of `value` in a per-case table whose rows name their case in a member `value`.
// A value without a row throws std::logic_error, like text().
template<RawRepresentable E, class Row, std::size_t N>
const Row& rowOf(const Row (&rows)[N], E value)
{
    for (const Row& row : rows) {
        if (row.value == value)
            return row;
    }
    detail::throwNoRow(value);
}

// True when a per-case table has exactly the enumeration's cases, in declaration order;
// meant for a static_assert next to the table.
template<RawRepresentable E, class Row, std::size_t N>
constexpr bool coversCases(const Row (&rows)[N])
{
    const auto& cases = RawValueTable<E>::rows;
    if (N != std::size(cases))
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (rows[i].value != cases[i].value)
            return false;
    }
    return true;
}

} // namespace RawValues

namespace RawValues {

// Hashed by raw value, so equal cases hash like their text. A value without a row (which
// text() refuses) hashes by its number: a hash may not throw.
template<RawRepresentable E>
size_t hash(E value, size_t seed) noexcept
{
    const RawValueRow<E>* row = detail::find(value);
    if (!row)
        return qHash(std::underlying_type_t<E>(value), seed);
    // The UTF-16 form without an allocation: raw values are short ASCII identifiers.
    char16_t buffer[64];
    std::size_t length = 0;
    for (const char* c = row->raw; *c && length < std::size(buffer); ++c)
        buffer[length++] = char16_t(static_cast<unsigned char>(*c));
    return qHash(QStringView(buffer, qsizetype(length)), seed);
}

} // namespace RawValues

// The seed has no default: a one-argument form would make Qt's own seeded forwarder a
// second, ambiguous candidate. (An unscoped enumeration converts to int, so Qt offers that
// forwarder anyway: a type wrapping one hashes through RawValues::hash.)
template<RawRepresentable E>
size_t qHash(E value, size_t seed) noexcept
{
    return RawValues::hash(value, seed);
}

#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <concepts>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

// Enumerations whose identity is a fixed text (their JSON and settings form). A type opts
// in by specialising RawValueTable with one row per case, in declaration order:
//
//     template<> struct RawValueTable<PlanRule> {
//         static constexpr RawValueRow<PlanRule> rows[] = {
//             {PlanRule::currentRelease, "currentRelease"},
//             {PlanRule::newestSigned, "newestSigned"},
//         };
//     };
//
// and then gets RawValues::text(), RawValues::parse(), RawValues::allCases() and a qHash.
// Parsing is exact and case-sensitive. A value that has no row (a cast from a stray
// integer) is a programming error: text() throws std::logic_error instead of quietly
// answering with the first row.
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
    { RawValueTable<E>::rows[0].value } -> std::convertible_to<E>;
    { RawValueTable<E>::rows[0].raw } -> std::convertible_to<const char*>;
};

namespace RawValues {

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
    for (const auto& row : RawValueTable<E>::rows) {
        if (row.value == value)
            return QString::fromLatin1(row.raw);
    }
    throw std::logic_error(std::string("no raw value for case ") + std::to_string(int(value)) + " of "
                           + typeid(E).name());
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

} // namespace RawValues

template<RawRepresentable E>
size_t qHash(E value, size_t seed = 0) noexcept
{
    return qHash(std::underlying_type_t<E>(value), seed);
}

#pragma once

#include "Support/L10n/L10n.h"

#include <QString>

#include <concepts>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

// Settings choices that a picker labels: a type opts in by specialising TitleKeyTable with
// one row per case, next to its RawValueTable,
//
//     template<> struct TitleKeyTable<DeleteMode> {
//         static constexpr TitleKeyRow<DeleteMode> rows[] = {
//             {DeleteMode::permanent, "settings.delete.permanent"},
//             {DeleteMode::trash, "settings.delete.trash"},
//         };
//     };
//
// and then gets TitleKeys::key() and TitleKeys::title(). The title is looked up at every
// call, never cached, so it always follows the language in use. A choice that also shows a
// line of detail under its title names that key in a third column and gets
// TitleKeys::detailKey() and TitleKeys::detail().
template<class E>
struct TitleKeyRow
{
    E value;
    const char* key;
    const char* detailKey = nullptr;
};

template<class E>
struct TitleKeyTable; // specialised next to each enumeration

template<class E>
concept Titled = std::is_enum_v<E> && requires {
    { TitleKeyTable<E>::rows[0].value } -> std::convertible_to<E>;
    { TitleKeyTable<E>::rows[0].key } -> std::convertible_to<const char*>;
};

namespace TitleKeys {

// A case without a row (a cast from a stray integer) is a programming error and throws
// std::logic_error, as RawValues::text does.
template<Titled E>
QString key(E value)
{
    for (const auto& row : TitleKeyTable<E>::rows) {
        if (row.value == value)
            return QString::fromLatin1(row.key);
    }
    throw std::logic_error(std::string("no title key for case ") + std::to_string(int(value)) + " of "
                           + typeid(E).name());
}

template<Titled E>
QString title(E value)
{
    return L10n::tr(key(value));
}

template<Titled E>
QString detailKey(E value)
{
    for (const auto& row : TitleKeyTable<E>::rows) {
        if (row.value == value && row.detailKey)
            return QString::fromLatin1(row.detailKey);
    }
    throw std::logic_error(std::string("no detail key for case ") + std::to_string(int(value)) + " of "
                           + typeid(E).name());
}

template<Titled E>
QString detail(E value)
{
    return L10n::tr(detailKey(value));
}

} // namespace TitleKeys

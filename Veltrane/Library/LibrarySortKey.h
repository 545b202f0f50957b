#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QString>

// What the library's file list is sorted by. Identity is the raw value; any other text
// (letter case included) parses to no key.
enum class LibrarySortKey { date, name, size };

template<>
struct RawValueTable<LibrarySortKey>
{
    static constexpr const char* name = "LibrarySortKey";
    static constexpr RawValueRow<LibrarySortKey> rows[] = {
        {LibrarySortKey::date, "date"},
        {LibrarySortKey::name, "name"},
        {LibrarySortKey::size, "size"},
    };
};

template<>
struct TitleKeyTable<LibrarySortKey>
{
    static constexpr TitleKeyRow<LibrarySortKey> rows[] = {
        {LibrarySortKey::date, "library.sort.date"},
        {LibrarySortKey::name, "library.sort.name"},
        {LibrarySortKey::size, "library.sort.size"},
    };
};
static_assert(RawValues::coversCases<LibrarySortKey>(TitleKeyTable<LibrarySortKey>::rows));

namespace LibrarySortKeys {

// The title's string-table key ("library.sort.date", ...) and its localised text.
QString titleKey(LibrarySortKey key);
QString title(LibrarySortKey key);

} // namespace LibrarySortKeys

#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QString>

// How the library workspace groups its files: one flat list, or one group per device.
// Stored by raw value, the case name.
enum class LibraryGrouping { flat, byDevice };

template<>
struct RawValueTable<LibraryGrouping>
{
    static constexpr const char* name = "LibraryGrouping";
    static constexpr RawValueRow<LibraryGrouping> rows[] = {
        {LibraryGrouping::flat, "flat"},
        {LibraryGrouping::byDevice, "byDevice"},
    };
};

template<>
struct TitleKeyTable<LibraryGrouping>
{
    static constexpr TitleKeyRow<LibraryGrouping> rows[] = {
        {LibraryGrouping::flat, "library.group.flat"},
        {LibraryGrouping::byDevice, "library.group.device"},
    };
};
static_assert(RawValues::coversCases<LibraryGrouping>(TitleKeyTable<LibraryGrouping>::rows));

namespace LibraryGroupings {

// The title's string-table key ("library.group.flat", "library.group.device") and its
// localised text.
QString titleKey(LibraryGrouping grouping);
QString title(LibraryGrouping grouping);

} // namespace LibraryGroupings

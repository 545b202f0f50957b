#include "Settings/LibraryGrouping.h"

#include "Support/L10n/L10n.h"

namespace {

struct Row
{
    LibraryGrouping value;
    const char* titleKey;
};

constexpr Row rows[] = {
    {LibraryGrouping::flat, "library.group.flat"},
    {LibraryGrouping::byDevice, "library.group.device"},
};
static_assert(RawValues::coversCases<LibraryGrouping>(rows));

} // namespace

namespace LibraryGroupings {

QString titleKey(LibraryGrouping grouping)
{
    return QString::fromLatin1(RawValues::rowOf(rows, grouping).titleKey);
}

QString title(LibraryGrouping grouping)
{
    return L10n::tr(titleKey(grouping));
}

} // namespace LibraryGroupings

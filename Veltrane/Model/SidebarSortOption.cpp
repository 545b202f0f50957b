#include "Model/SidebarSortOption.h"

#include "Support/L10n/L10n.h"

namespace {

struct SortRow
{
    SidebarSortOption value;
    const char* titleKey;
};

constexpr SortRow sortRows[] = {
    {SidebarSortOption::name, "sidebar.sort.name"},
    {SidebarSortOption::deviceType, "sidebar.sort.type"},
    {SidebarSortOption::firmwareVersion, "sidebar.sort.version"},
    {SidebarSortOption::firmwareReleaseDate, "sidebar.sort.release_date"},
    {SidebarSortOption::modelReleaseDate, "sidebar.sort.model_release"},
};
static_assert(RawValues::coversCases<SidebarSortOption>(sortRows));

} // namespace

namespace SidebarSortOptions {

QString titleKey(SidebarSortOption option)
{
    return QString::fromLatin1(RawValues::rowOf(sortRows, option).titleKey);
}

QString title(SidebarSortOption option)
{
    return L10n::tr(titleKey(option));
}

} // namespace SidebarSortOptions

#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QString>

// How the catalogue's device list is sorted. The settings store the raw value ("name",
// "deviceType", "firmwareVersion", "firmwareReleaseDate", "modelReleaseDate") under
// "catalogSortOption"; identity is the raw value.
enum class SidebarSortOption { name, deviceType, firmwareVersion, firmwareReleaseDate, modelReleaseDate };

template<>
struct RawValueTable<SidebarSortOption>
{
    static constexpr const char* name = "SidebarSortOption";
    static constexpr RawValueRow<SidebarSortOption> rows[] = {
        {SidebarSortOption::name, "name"},
        {SidebarSortOption::deviceType, "deviceType"},
        {SidebarSortOption::firmwareVersion, "firmwareVersion"},
        {SidebarSortOption::firmwareReleaseDate, "firmwareReleaseDate"},
        {SidebarSortOption::modelReleaseDate, "modelReleaseDate"},
    };
};

template<>
struct TitleKeyTable<SidebarSortOption>
{
    static constexpr TitleKeyRow<SidebarSortOption> rows[] = {
        {SidebarSortOption::name, "sidebar.sort.name"},
        {SidebarSortOption::deviceType, "sidebar.sort.type"},
        {SidebarSortOption::firmwareVersion, "sidebar.sort.version"},
        {SidebarSortOption::firmwareReleaseDate, "sidebar.sort.release_date"},
        {SidebarSortOption::modelReleaseDate, "sidebar.sort.model_release"},
    };
};
static_assert(RawValues::coversCases<SidebarSortOption>(TitleKeyTable<SidebarSortOption>::rows));

namespace SidebarSortOptions {

// The title's string-table key ("sidebar.sort.name", …) and its localised text.
QString titleKey(SidebarSortOption option);
QString title(SidebarSortOption option);

} // namespace SidebarSortOptions

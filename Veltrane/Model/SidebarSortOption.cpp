/*
 * Gives a sort option's title key and localised text by forwarding to TitleKeys.
 */
#include "Model/SidebarSortOption.h"

namespace SidebarSortOptions {

QString titleKey(SidebarSortOption option)
{
    return TitleKeys::key(option);
}

QString title(SidebarSortOption option)
{
    return TitleKeys::title(option);
}

} // namespace SidebarSortOptions

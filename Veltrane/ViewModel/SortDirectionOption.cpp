/*
 * Builds the two entries of a sort direction picker: each overload maps its sort key to a default
 * direction and two text keys, and a shared helper turns these into options with opposite
 * directions.
 */
#include "ViewModel/SortDirectionOption.h"

#include "Support/L10n/L10n.h"

namespace {

// The second option negates firstAscending, so the two ids differ whatever is passed: false with
// the newest and oldest keys gives {false, newest} and {true, oldest}.
QList<SortDirectionOption> sortDirectionPair(bool firstAscending, const char* firstKey, const char* secondKey)
{
    return {{firstAscending, L10n::tr(QString::fromLatin1(firstKey))},
            {!firstAscending, L10n::tr(QString::fromLatin1(secondKey))}};
}

} // namespace

QList<SortDirectionOption> SortDirectionOption::options(SidebarSortOption key)
{
    switch (key) {
    case SidebarSortOption::name:
    case SidebarSortOption::deviceType:
        return sortDirectionPair(true, "premium.catalog.order.az", "premium.catalog.order.za");
    case SidebarSortOption::firmwareVersion:
    case SidebarSortOption::firmwareReleaseDate:
    // Leaves the switch for the newest-first pair below, which also answers any value outside the
    // enumerators.
    case SidebarSortOption::modelReleaseDate: break;
    }
    return sortDirectionPair(false, "premium.catalog.order.newest", "premium.catalog.order.oldest");
}

QList<SortDirectionOption> SortDirectionOption::options(LibrarySortKey key)
{
    switch (key) {
    case LibrarySortKey::name: return sortDirectionPair(true, "premium.catalog.order.az", "premium.catalog.order.za");
    case LibrarySortKey::size: return sortDirectionPair(false, "library.order.largest", "library.order.smallest");
    case LibrarySortKey::date: break;
    }
    return sortDirectionPair(false, "premium.catalog.order.newest", "premium.catalog.order.oldest");
}

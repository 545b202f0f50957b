/*
 * Passes the grouping on to the shared title lookup, which reads the TitleKeyTable rows.
 */
#include "Settings/LibraryGrouping.h"

namespace LibraryGroupings {

QString titleKey(LibraryGrouping grouping)
{
    return TitleKeys::key(grouping);
}

QString title(LibraryGrouping grouping)
{
    return TitleKeys::title(grouping);
}

} // namespace LibraryGroupings

/*
 * Title lookups for the sort key, both delegated to TitleKeys.
 */
#include "Library/LibrarySortKey.h"

namespace LibrarySortKeys {

QString titleKey(LibrarySortKey key)
{
    return TitleKeys::key(key);
}

QString title(LibrarySortKey key)
{
    return TitleKeys::title(key);
}

} // namespace LibrarySortKeys

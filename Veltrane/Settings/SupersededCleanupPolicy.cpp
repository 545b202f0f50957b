/*
 * Derives each policy's detail key from its title key, so the texts need no second table.
 */
#include "Settings/SupersededCleanupPolicy.h"

namespace SupersededCleanupPolicies {

QString detailKey(SupersededCleanupPolicy policy)
{
    return TitleKeys::key(policy) + QStringLiteral(".detail");
}

QString detailText(SupersededCleanupPolicy policy)
{
    return L10n::tr(detailKey(policy));
}

} // namespace SupersededCleanupPolicies

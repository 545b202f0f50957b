#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QString>

// What happens to a firmware file once a newer build for the same device has arrived:
// nothing, a move to the Trash, or deletion. Stored by raw value, the case name.
enum class SupersededCleanupPolicy { off, trash, permanent };

template<>
struct RawValueTable<SupersededCleanupPolicy>
{
    static constexpr const char* name = "SupersededCleanupPolicy";
    static constexpr RawValueRow<SupersededCleanupPolicy> rows[] = {
        {SupersededCleanupPolicy::off, "off"},
        {SupersededCleanupPolicy::trash, "trash"},
        {SupersededCleanupPolicy::permanent, "permanent"},
    };
};

template<>
struct TitleKeyTable<SupersededCleanupPolicy>
{
    static constexpr TitleKeyRow<SupersededCleanupPolicy> rows[] = {
        {SupersededCleanupPolicy::off, "settings.storage.superseded.off"},
        {SupersededCleanupPolicy::trash, "settings.storage.superseded.trash"},
        {SupersededCleanupPolicy::permanent, "settings.storage.superseded.permanent"},
    };
};

namespace SupersededCleanupPolicies {

// The longer explanation under the storage page's picker: the title key followed by
// ".detail", resolved at every call.
QString detailKey(SupersededCleanupPolicy policy);
QString detailText(SupersededCleanupPolicy policy);

} // namespace SupersededCleanupPolicies

#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QString>

// What becomes of a file that a download plan owns and no longer needs; the plan engine
// carries it out. Identity is the raw value ("deletePermanently", "moveToTrash",
// "keep"), which is also the JSON form.
enum class PlanCleanup { deletePermanently, moveToTrash, keep };

template<>
struct RawValueTable<PlanCleanup>
{
    static constexpr const char* name = "PlanCleanup";
    static constexpr RawValueRow<PlanCleanup> rows[] = {
        {PlanCleanup::deletePermanently, "deletePermanently"},
        {PlanCleanup::moveToTrash, "moveToTrash"},
        {PlanCleanup::keep, "keep"},
    };
};

template<>
struct TitleKeyTable<PlanCleanup>
{
    static constexpr TitleKeyRow<PlanCleanup> rows[] = {
        {PlanCleanup::deletePermanently, "plan.cleanup.permanent"},
        {PlanCleanup::moveToTrash, "plan.cleanup.trash"},
        {PlanCleanup::keep, "plan.cleanup.keep"},
    };
};
static_assert(RawValues::coversCases<PlanCleanup>(TitleKeyTable<PlanCleanup>::rows));

namespace PlanCleanups {

// "plan.cleanup.permanent", "plan.cleanup.trash", "plan.cleanup.keep" and their localised texts.
QString titleKey(PlanCleanup cleanup);
QString title(PlanCleanup cleanup);

} // namespace PlanCleanups

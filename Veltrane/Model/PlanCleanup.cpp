#include "Model/PlanCleanup.h"

#include "Support/L10n/L10n.h"

namespace {

struct CleanupRow
{
    PlanCleanup value;
    const char* titleKey;
};

constexpr CleanupRow cleanupRows[] = {
    {PlanCleanup::deletePermanently, "plan.cleanup.permanent"},
    {PlanCleanup::moveToTrash, "plan.cleanup.trash"},
    {PlanCleanup::keep, "plan.cleanup.keep"},
};
static_assert(RawValues::coversCases<PlanCleanup>(cleanupRows));

} // namespace

namespace PlanCleanups {

QString titleKey(PlanCleanup cleanup)
{
    return QString::fromLatin1(RawValues::rowOf(cleanupRows, cleanup).titleKey);
}
QString title(PlanCleanup cleanup)
{
    return L10n::tr(titleKey(cleanup));
}

} // namespace PlanCleanups

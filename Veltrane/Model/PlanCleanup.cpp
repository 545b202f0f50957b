#include "Model/PlanCleanup.h"

#include "Support/L10n/L10n.h"

namespace {

struct Row
{
    PlanCleanup value;
    const char* titleKey;
};

constexpr Row rows[] = {
    {PlanCleanup::deletePermanently, "plan.cleanup.permanent"},
    {PlanCleanup::moveToTrash, "plan.cleanup.trash"},
    {PlanCleanup::keep, "plan.cleanup.keep"},
};
static_assert(RawValues::coversCases<PlanCleanup>(rows));

} // namespace

namespace PlanCleanups {

QString titleKey(PlanCleanup cleanup)
{
    return QString::fromLatin1(RawValues::rowOf(rows, cleanup).titleKey);
}
QString title(PlanCleanup cleanup)
{
    return L10n::tr(titleKey(cleanup));
}

} // namespace PlanCleanups

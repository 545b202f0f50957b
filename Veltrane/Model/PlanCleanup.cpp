/*
 * Looks up a cleanup's title key and title through the shared TitleKeys helpers.
 */
#include "Model/PlanCleanup.h"

namespace PlanCleanups {

QString titleKey(PlanCleanup cleanup)
{
    return TitleKeys::key(cleanup);
}
QString title(PlanCleanup cleanup)
{
    return TitleKeys::title(cleanup);
}

} // namespace PlanCleanups

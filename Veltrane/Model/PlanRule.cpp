/*
 * Forwards each key and text lookup to the TitleKeys helpers, so no string is stored here.
 */
#include "Model/PlanRule.h"

namespace PlanRules {

QString titleKey(PlanRule rule)
{
    return TitleKeys::key(rule);
}
QString title(PlanRule rule)
{
    return TitleKeys::title(rule);
}
QString detailKey(PlanRule rule)
{
    return TitleKeys::detailKey(rule);
}
QString detail(PlanRule rule)
{
    return TitleKeys::detail(rule);
}

} // namespace PlanRules

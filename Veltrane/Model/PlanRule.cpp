#include "Model/PlanRule.h"

#include "Support/L10n/L10n.h"

namespace {

struct RuleRow
{
    PlanRule value;
    const char* titleKey;
    const char* detailKey;
};

constexpr RuleRow ruleRows[] = {
    {PlanRule::currentRelease, "plan.rule.current_release", "plan.rule.current_release.detail"},
    {PlanRule::newestSigned, "plan.rule.newest_signed", "plan.rule.newest_signed.detail"},
};
static_assert(RawValues::coversCases<PlanRule>(ruleRows));

} // namespace

namespace PlanRules {

QString titleKey(PlanRule rule)
{
    return QString::fromLatin1(RawValues::rowOf(ruleRows, rule).titleKey);
}
QString title(PlanRule rule)
{
    return L10n::tr(titleKey(rule));
}
QString detailKey(PlanRule rule)
{
    return QString::fromLatin1(RawValues::rowOf(ruleRows, rule).detailKey);
}
QString detail(PlanRule rule)
{
    return L10n::tr(detailKey(rule));
}

} // namespace PlanRules

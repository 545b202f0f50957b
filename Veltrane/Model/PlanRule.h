#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QString>

// Which build of each covered device a download plan wants. Identity is the raw value
// ("currentRelease", "newestSigned"), which is also the JSON form. The rules are applied
// when a plan is resolved against the catalogue, not here.
enum class PlanRule {
    currentRelease, // the newest signed build, only for devices on the highest major release among the plan's devices
    newestSigned,   // the newest signed build of every covered device
};

template<>
struct RawValueTable<PlanRule>
{
    static constexpr const char* name = "PlanRule";
    static constexpr RawValueRow<PlanRule> rows[] = {
        {PlanRule::currentRelease, "currentRelease"},
        {PlanRule::newestSigned, "newestSigned"},
    };
};

template<>
struct TitleKeyTable<PlanRule>
{
    static constexpr TitleKeyRow<PlanRule> rows[] = {
        {PlanRule::currentRelease, "plan.rule.current_release", "plan.rule.current_release.detail"},
        {PlanRule::newestSigned, "plan.rule.newest_signed", "plan.rule.newest_signed.detail"},
    };
};
static_assert(RawValues::coversCases<PlanRule>(TitleKeyTable<PlanRule>::rows));

namespace PlanRules {

// "plan.rule.current_release" / "plan.rule.newest_signed" and their localised texts.
QString titleKey(PlanRule rule);
QString title(PlanRule rule);
// The title key followed by ".detail", and its localised text.
QString detailKey(PlanRule rule);
QString detail(PlanRule rule);

} // namespace PlanRules

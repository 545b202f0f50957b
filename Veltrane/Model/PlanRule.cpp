#include "Model/PlanRule.h"

#include "Support/L10n/L10n.h"

namespace {

struct Row {
    PlanRule rule;
    const char* raw;
    const char* titleKey;
    const char* detailKey;
};

constexpr Row rows[] = {
    {PlanRule::currentRelease, "currentRelease", "plan.rule.current_release", "plan.rule.current_release.detail"},
    {PlanRule::newestSigned, "newestSigned", "plan.rule.newest_signed", "plan.rule.newest_signed.detail"},
};

const Row& rowFor(PlanRule rule)
{
    for (const Row& row : rows) {
        if (row.rule == rule)
            return row;
    }
    return rows[0];
}

} // namespace

namespace PlanRules {

QList<PlanRule> allCases()
{
    QList<PlanRule> cases;
    for (const Row& row : rows)
        cases.append(row.rule);
    return cases;
}

QString rawValue(PlanRule rule) { return QString::fromLatin1(rowFor(rule).raw); }

std::optional<PlanRule> fromRawValue(QStringView text)
{
    for (const Row& row : rows) {
        if (text == QLatin1String(row.raw))
            return row.rule;
    }
    return std::nullopt;
}

QString titleKey(PlanRule rule) { return QString::fromLatin1(rowFor(rule).titleKey); }
QString title(PlanRule rule) { return L10n::tr(titleKey(rule)); }
QString detailKey(PlanRule rule) { return QString::fromLatin1(rowFor(rule).detailKey); }
QString detail(PlanRule rule) { return L10n::tr(detailKey(rule)); }

} // namespace PlanRules

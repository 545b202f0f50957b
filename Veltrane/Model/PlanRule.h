#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Which build of each covered device a download plan wants. Identity is the raw value,
// which is also the JSON form. The rules are applied when a plan is resolved against the
// catalogue, not here.
enum class PlanRule {
    currentRelease, // the newest signed build, only for devices on the highest major release among the plan's devices
    newestSigned,   // the newest signed build of every covered device
};

inline size_t qHash(PlanRule rule, size_t seed = 0) noexcept
{
    return qHash(int(rule), seed);
}

namespace PlanRules {

// Every case, in declaration order.
QList<PlanRule> allCases();

// "currentRelease", "newestSigned".
QString rawValue(PlanRule rule);
// Exact, case-sensitive; none for any other text.
std::optional<PlanRule> fromRawValue(QStringView text);

// "plan.rule.current_release" / "plan.rule.newest_signed" and their localised texts.
QString titleKey(PlanRule rule);
QString title(PlanRule rule);
// The title key followed by ".detail", and its localised text.
QString detailKey(PlanRule rule);
QString detail(PlanRule rule);

} // namespace PlanRules

#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// What started a plan's run. Identity is the raw value, which is also the JSON form.
enum class PlanTrigger {
    manual,    // the user, from the plan's card
    automatic, // the plan engine, for a plan that keeps itself up to date, after its release changed
    scheduled, // the unattended scheduled run
};

inline size_t qHash(PlanTrigger trigger, size_t seed = 0) noexcept
{
    return qHash(int(trigger), seed);
}

namespace PlanTriggers {

// Every case, in declaration order.
QList<PlanTrigger> allCases();

// "manual", "automatic", "scheduled".
QString rawValue(PlanTrigger trigger);
// Exact, case-sensitive; none for any other text.
std::optional<PlanTrigger> fromRawValue(QStringView text);

} // namespace PlanTriggers

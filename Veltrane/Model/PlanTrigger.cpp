/*
 * Maps triggers to their raw text and back by scanning one small table, whose row order is also
 * the order allCases returns.
 */
#include "Model/PlanTrigger.h"

namespace {

struct Row {
    PlanTrigger trigger;
    const char* raw;
};

constexpr Row rows[] = {
    {PlanTrigger::manual, "manual"},
    {PlanTrigger::automatic, "automatic"},
    {PlanTrigger::scheduled, "scheduled"},
};

} // namespace

namespace PlanTriggers {

QList<PlanTrigger> allCases()
{
    QList<PlanTrigger> cases;
    for (const Row& row : rows)
        cases.append(row.trigger);
    return cases;
}

QString rawValue(PlanTrigger trigger)
{
    for (const Row& row : rows) {
        if (row.trigger == trigger)
            return QString::fromLatin1(row.raw);
    }
    // Reached only for a value that has no row, which then reads as "manual".
    return QString::fromLatin1(rows[0].raw);
}

std::optional<PlanTrigger> fromRawValue(QStringView text)
{
    for (const Row& row : rows) {
        // The match is exact, including case: "Manual" yields nullopt.
        if (text == QLatin1String(row.raw))
            return row.trigger;
    }
    return std::nullopt;
}

} // namespace PlanTriggers

#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// What becomes of a file that a download plan owns and no longer needs; the plan engine
// carries it out. Identity is the raw value, which is also the JSON form.
enum class PlanCleanup { deletePermanently, moveToTrash, keep };

inline size_t qHash(PlanCleanup cleanup, size_t seed = 0) noexcept
{
    return qHash(int(cleanup), seed);
}

namespace PlanCleanups {

// Every case, in declaration order.
QList<PlanCleanup> allCases();

// "deletePermanently", "moveToTrash", "keep".
QString rawValue(PlanCleanup cleanup);
// Exact, case-sensitive; none for any other text.
std::optional<PlanCleanup> fromRawValue(QStringView text);

// "plan.cleanup.permanent", "plan.cleanup.trash", "plan.cleanup.keep" and their localised texts.
QString titleKey(PlanCleanup cleanup);
QString title(PlanCleanup cleanup);

} // namespace PlanCleanups

#include "Model/PlanCleanup.h"

#include "Support/L10n/L10n.h"

namespace {

struct Row {
    PlanCleanup cleanup;
    const char* raw;
    const char* titleKey;
};

constexpr Row rows[] = {
    {PlanCleanup::deletePermanently, "deletePermanently", "plan.cleanup.permanent"},
    {PlanCleanup::moveToTrash, "moveToTrash", "plan.cleanup.trash"},
    {PlanCleanup::keep, "keep", "plan.cleanup.keep"},
};

const Row& rowFor(PlanCleanup cleanup)
{
    for (const Row& row : rows) {
        if (row.cleanup == cleanup)
            return row;
    }
    return rows[0];
}

} // namespace

namespace PlanCleanups {

QList<PlanCleanup> allCases()
{
    QList<PlanCleanup> cases;
    for (const Row& row : rows)
        cases.append(row.cleanup);
    return cases;
}

QString rawValue(PlanCleanup cleanup) { return QString::fromLatin1(rowFor(cleanup).raw); }

std::optional<PlanCleanup> fromRawValue(QStringView text)
{
    for (const Row& row : rows) {
        if (text == QLatin1String(row.raw))
            return row.cleanup;
    }
    return std::nullopt;
}

QString titleKey(PlanCleanup cleanup) { return QString::fromLatin1(rowFor(cleanup).titleKey); }
QString title(PlanCleanup cleanup) { return L10n::tr(titleKey(cleanup)); }

} // namespace PlanCleanups

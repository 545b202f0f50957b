/*
 * Reduces a plan's status to one badge by testing the cases in a fixed order, and turns the
 * badge's tint into a colour for the light or dark scheme.
 */
#include "Workspaces/PlanStateBadge.h"

#include "Shell/Kit/KitStyle.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"

QColor PlanStateBadge::color(bool dark) const
{
    switch (tint) {
    case Tint::secondary: return KitStyle::secondaryLabel(dark);
    case Tint::green: return KitStyle::green();
    case Tint::blue: return KitStyle::blue();
    case Tint::orange: return KitStyle::orange();
    }
    return KitStyle::secondaryLabel(dark);
}

PlanStateBadge planStateBadge(const PlanStatus& status)
{
    if (status.files.isEmpty())
        return {L10n::tr(QStringLiteral("plans.card.state.empty")), "circle.dashed"_sym,
                PlanStateBadge::Tint::secondary};
    const qsizetype missing = status.missingFiles().size();
    // Tested before the transfers, so a plan with nothing missing is green even while a file is
    // still on its way.
    if (missing == 0)
        return {L10n::tr(QStringLiteral("plans.card.state.current")), "checkmark.circle.fill"_sym,
                PlanStateBadge::Tint::green};
    // The number is that of the transfers, not of the missing files: with 5 missing and 2 in
    // transfer, the badge says 2.
    if (!status.transferring.empty())
        return {L10n::tr(QStringLiteral("plans.card.state.transferring %lld"), qint64(status.transferring.size())),
                "arrow.down.circle.fill"_sym, PlanStateBadge::Tint::blue};
    return {L10n::countText(QStringLiteral("plans.card.state.missing %lld"), qint64(missing)),
            "exclamationmark.circle.fill"_sym, PlanStateBadge::Tint::orange};
}

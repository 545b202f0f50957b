/*
 * Holds the fixed facts about the setup steps and the arithmetic on their order. The text and
 * symbol lookups go through one constant table indexed by a step's raw value, and moving forward
 * or back goes through fromRaw(), which rejects positions off either end. The free functions at
 * the end are pure: they work out where a sheet resumes, how a rail row looks and how full the bar
 * is from their arguments alone.
 */
#include "Onboarding/SetupStep.h"

#include "Support/L10n/L10n.h"

#include <algorithm>

namespace {

struct SetupStepRow
{
    SetupStep step;
    const char* titleKey;
    const char* detailKey;
    const char* pageTitleKey;
    const char* pageMessageKey;
    SymbolName symbol;
};

// The preferences step keeps the word "preferences" in its keys.
constexpr SetupStepRow setupStepRows[] = {
    {SetupStep::access, "onboarding.step.access", "onboarding.step.access.detail", "onboarding.access.title",
     "onboarding.access.message", "lock.shield.fill"_sym},
    {SetupStep::destination, "onboarding.step.destination", "onboarding.step.destination.detail",
     "onboarding.destination.title", "onboarding.destination.message", "folder.fill"_sym},
    {SetupStep::experience, "onboarding.step.preferences", "onboarding.step.preferences.detail",
     "onboarding.preferences.title", "onboarding.preferences.message", "paintpalette.fill"_sym},
    {SetupStep::ready, "onboarding.step.ready", "onboarding.step.ready.detail", "onboarding.ready.title",
     "onboarding.ready.message", "checkmark.seal.fill"_sym},
};

// Indexes by raw value and does not compare the row's own `step`, so the table must stay in enum
// order with one row per step.
const SetupStepRow& setupStepRow(SetupStep step)
{
    return setupStepRows[SetupSteps::raw(step)];
}

} // namespace

namespace SetupSteps {

QList<SetupStep> all()
{
    return {SetupStep::access, SetupStep::destination, SetupStep::experience, SetupStep::ready};
}

std::optional<SetupStep> fromRaw(qint64 raw)
{
    // The check is made on the 64-bit value before the cast, so a large stored number cannot wrap
    // into a valid step.
    if (raw < 0 || raw >= count)
        return std::nullopt;
    return SetupStep(raw);
}

std::optional<SetupStep> next(SetupStep step)
{
    // From `ready` this asks for position 4 and gets none.
    return fromRaw(raw(step) + 1);
}

std::optional<SetupStep> previous(SetupStep step)
{
    // From `access` this asks for position -1 and gets none.
    return fromRaw(raw(step) - 1);
}

QString title(SetupStep step)
{
    return L10n::tr(QString::fromLatin1(setupStepRow(step).titleKey));
}

QString detail(SetupStep step)
{
    return L10n::tr(QString::fromLatin1(setupStepRow(step).detailKey));
}

QString pageTitle(SetupStep step)
{
    return L10n::tr(QString::fromLatin1(setupStepRow(step).pageTitleKey));
}

QString pageMessage(SetupStep step)
{
    return L10n::tr(QString::fromLatin1(setupStepRow(step).pageMessageKey));
}

SymbolName symbol(SetupStep step)
{
    return setupStepRow(step).symbol;
}

QString accessibleLabel(SetupStep step)
{
    return title(step) + QStringLiteral(", ") + detail(step);
}

} // namespace SetupSteps

SetupPosition restoreSetupPosition(qint64 storedStep, bool inProgress, FullDiskAccessStatus status, bool completed)
{
    const qint64 clamped = std::clamp<qint64>(storedStep, 0, SetupSteps::count - 1);
    SetupPosition position;
    // Tests the unclamped value: a stored -2 counts as the access step here, while a stored 7 is
    // clamped to 3 and resumes at `ready`.
    if (inProgress && storedStep <= 0 && status == FullDiskAccessStatus::granted)
        position.step = SetupStep::destination;
    else
        position.step = *SetupSteps::fromRaw(clamped);
    position.furthest = completed ? SetupStep::ready : position.step;
    return position;
}

SetupRailRowState setupRailRowState(SetupStep row, SetupStep current, SetupStep furthest)
{
    // With row 1, current 2 and furthest 3 the row is done and reachable but not current.
    return {row == current, SetupSteps::raw(row) < SetupSteps::raw(current),
            SetupSteps::raw(row) <= SetupSteps::raw(furthest), row == SetupStep::ready};
}

double setupProgressFraction(SetupStep current)
{
    // The cast comes first to avoid integer division: `access` gives 0.25 and `ready` gives 1.
    return double(SetupSteps::raw(current) + 1) / SetupSteps::count;
}

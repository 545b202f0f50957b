#pragma once

#include "Downloads/FullDiskAccessStatus.h"
#include "Shell/Kit/SymbolName.h"

#include <QList>
#include <QString>

#include <optional>

// The four steps of the initial setup, in order. The raw value is the step's position and
// what the settings store as the interrupted step.
enum class SetupStep { access = 0, destination = 1, experience = 2, ready = 3 };

namespace SetupSteps {

inline constexpr int count = 4;

QList<SetupStep> all();
// The step at a position; none outside 0...3.
std::optional<SetupStep> fromRaw(qint64 raw);
inline int raw(SetupStep step)
{
    return int(step);
}
std::optional<SetupStep> next(SetupStep step);
std::optional<SetupStep> previous(SetupStep step);

// The texts, in the language in use: the rail's title and detail, the page header's title
// and message, and the header's symbol.
QString title(SetupStep step);
QString detail(SetupStep step);
QString pageTitle(SetupStep step);
QString pageMessage(SetupStep step);
SymbolName symbol(SetupStep step);
// What assistive technology reads for the step's rail row: "title, detail".
QString accessibleLabel(SetupStep step);

} // namespace SetupSteps

// Where a shown setup sheet starts.
struct SetupPosition
{
    SetupStep step = SetupStep::access;
    SetupStep furthest = SetupStep::access;

    bool operator==(const SetupPosition&) const = default;
};

// The stored step clamped to 0...3; a setup in progress that stopped at the access step (0
// or less) and now has access resumes at the destination. The furthest step is `ready` once
// the setup was completed before (a rerun may jump anywhere), else the step itself.
SetupPosition restoreSetupPosition(qint64 storedStep, bool inProgress, FullDiskAccessStatus status, bool completed);

// The state of one row of the step rail.
struct SetupRailRowState
{
    bool isCurrent = false;
    bool isDone = false;      // before the current step
    bool isReachable = false; // not after the furthest step: the row is enabled
    bool isLast = false;

    bool operator==(const SetupRailRowState&) const = default;
};
SetupRailRowState setupRailRowState(SetupStep row, SetupStep current, SetupStep furthest);

// How full the rail's progress bar is: (current + 1) / 4.
double setupProgressFraction(SetupStep current);

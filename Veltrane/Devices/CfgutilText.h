#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Small text rules shared by the readers of cfgutil's output. They work on QStringView so
// the progress parser can look at a line without copying it.
namespace CfgutilText {

// Tab or a space separator (general category Zs). Line ends are not horizontal white
// space: QString::trimmed() would also eat them, which the line rules must not.
bool isHorizontalSpace(char32_t c);

// `text` without horizontal white space at either end.
QStringView trimmedHorizontally(QStringView text);

// `text` without a leading step position: "Step 2 of 4: Restoring" gives "Restoring".
// The position is "Step", white space, digits, white space, "of", white space, digits,
// ":" and any white space after it; nothing else changes.
QStringView strippingStepPosition(QStringView text);

// The first "Step <index> of <total>" anywhere in `text` (case-sensitive). Nothing when
// there is none, or when a number is not plain ASCII digits or does not fit an int.
struct StepPosition
{
    int index = 0;
    int total = 0;
    friend bool operator==(const StepPosition&, const StepPosition&) = default;
};
std::optional<StepPosition> stepPosition(QStringView text);

// The number of the first run of digits directly followed by "%" ("Restoring 42%" gives
// 42). Nothing when there is no such run or its digits are not ASCII.
std::optional<double> firstPercentage(QStringView text);

} // namespace CfgutilText

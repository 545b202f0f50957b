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

// `text` without the device it starts with: cfgutil begins its plain-text lines with
// "<name> (ECID: 0x…): ", as in "iPhone (ECID: 0x1A75D23A2B803A): Error: …". The prefix is
// anything up to the first " (ECID: " (or "(ECID: " at the start), hexadecimal digits with
// an optional "0x", ")" and ":", and the white space after it. Other text is unchanged.
QStringView strippingDevicePrefix(QStringView text);

// Whether a line of cfgutil's plain output reports an error: after its device prefix it
// begins with "cfgutil: error" in any letter case, or it holds ": Error:".
bool isErrorLine(QStringView line);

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

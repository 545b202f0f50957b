#pragma once

#include "Automation/SchedulingProcessResult.h"

#include <QString>

// How the scheduling code reads a failed tool's output into a message for the user.
namespace ToolOutputText {

// What the tool said about its failure: its standard error without surrounding white
// space, else its standard output the same way; empty when it said nothing.
QString explanation(const SchedulingProcessResult& result);

// The first `count` characters of `text`; a character outside the Basic Multilingual Plane
// counts once and is never cut in half.
QString firstCharacters(const QString& text, qsizetype count);

} // namespace ToolOutputText

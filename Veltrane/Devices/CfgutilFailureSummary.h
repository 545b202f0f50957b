#pragma once

#include <QString>

// The short message of a failed cfgutil run, at most `limit` characters (callers pass 600):
// the error lines (CfgutilText::isErrorLine: "cfgutil: error" in any letter case at the
// start, after the device prefix, or ": Error:" anywhere) when there are any;
// otherwise the last four lines that are not progress key/value lines (those end with
// ";"). Each distinct line is kept once, where it first appears (the tool prints the same
// error for every property it could not read). Lines are joined with LF; a longer result
// keeps its end, where the cause usually is.
QString cfgutilFailureSummary(const QString& output, qsizetype limit = 600);

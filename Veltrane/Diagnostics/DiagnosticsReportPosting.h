#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

// Delivers one report to the maker's diagnostics endpoint. Returns the HTTP status, or none
// when nothing was sent, the exchange failed or timed out, or the answer was not HTTP.
// Never throws.
class DiagnosticsReportPosting
{
public:
    virtual ~DiagnosticsReportPosting() = default;

    // `kind` is "problem" or "crash"; `code` and `variant` may be empty.
    virtual QCoro::Task<std::optional<int>> postReport(QString report, QString kind, QString code, QString variant) = 0;

protected:
    DiagnosticsReportPosting() = default;
};

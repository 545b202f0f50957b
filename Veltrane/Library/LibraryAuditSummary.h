#pragma once

#include <QtGlobal>

// The totals of one library audit. Every examined file counts once in `verified`,
// `problems` or `unverifiable` (by its finding's outcome); `noLongerSigned` counts, in
// addition, every file whose catalogue build is no longer signed. `bytesRead` adds the
// recorded size of each file the verifier passed or rejected with a typed error.
struct LibraryAuditSummary
{
    int verified = 0;
    int problems = 0;
    int unverifiable = 0;
    int noLongerSigned = 0;
    qint64 bytesRead = 0;
    bool wasCancelled = false;

    friend bool operator==(const LibraryAuditSummary&, const LibraryAuditSummary&) = default;
};

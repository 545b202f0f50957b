#pragma once

#include <QStringList>

// The condensed figures of the download tasks that the badge and the widget show, read
// afresh on every call. Main thread.
class TransferSummaryReading
{
public:
    virtual ~TransferSummaryReading() = default;

    // Downloads downloading, queued or verifying.
    virtual int activeTransferCount() const = 0;
    // Downloads in the failed state.
    virtual int failedDownloadBadgeCount() const = 0;
    // One status line per task that has one, in plain text order.
    virtual QStringList activeTransferTitles() const = 0;
};

#pragma once

#include "Automation/SchedulingProcessRunning.h"

#include <QList>

#include <functional>
#include <mutex>

// A runner that starts nothing: each run is recorded and answered by `respond`, which may
// also throw what a live runner throws (a launch failure, a time-out). Without `respond`
// every run succeeds with status 0 and no output. Safe from several threads; set
// `respond` before the first run.
class ScriptedSchedulingProcessRunner final : public SchedulingProcessRunning
{
public:
    struct Call
    {
        QString executablePath;
        QStringList arguments;
        double timeoutSeconds = 0;

        friend bool operator==(const Call&, const Call&) = default;
    };

    SchedulingProcessResult run(const QString& executablePath, const QStringList& arguments,
                                double timeoutSeconds) const override;

    // Every run so far, oldest first.
    QList<Call> calls() const;

    std::function<SchedulingProcessResult(const Call&)> respond;

private:
    mutable std::mutex m_lock;
    mutable QList<Call> m_calls;
};

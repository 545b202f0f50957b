#pragma once

#include "Support/Problems/ProblemReporting.h"

#include <functional>
#include <memory>

// The live ProblemReporting: hands every report to a receiver on the main thread's next
// event-loop turn, so a caller on any thread neither waits for the receiver nor sees it
// fail (an exception from the receiver is swallowed). Without an application object the
// report is dropped.
//
// Reports already queued still reach the receiver after this sink is gone; a receiver that
// can go away first must check for itself (ProblemReporter::makeSink does).
class QueuedProblemReporting final : public ProblemReporting
{
public:
    using Receiver = std::function<void(ProblemCode code, const QString& detail, const QString& where)>;

    // `receiver` runs on the main thread only; an empty one drops every report.
    explicit QueuedProblemReporting(Receiver receiver);

    void reportProblem(ProblemCode code, QString detail, QString where) override;

private:
    // Shared with the queued deliveries, which may outlive the sink.
    std::shared_ptr<const Receiver> m_receiver;
};

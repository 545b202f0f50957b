#pragma once

#include <QtGlobal>

// What one run of a plan did; the plan card turns it into its outcome line.
struct PlanRunOutcome
{
    enum class Kind {
        queued,            // `count` downloads handed to the queue (0: a run of the plan already waits)
        insufficientSpace, // stopped before queuing: `needed` bytes of missing files, `available` free
        nothing,           // the plan misses no file
        unavailable,       // plans are not run by this model, or the plan is gone
    };

    Kind kind = Kind::nothing;
    qint64 count = 0;
    qint64 needed = 0;
    qint64 available = 0;

    static PlanRunOutcome queued(qint64 count) { return {Kind::queued, count, 0, 0}; }
    static PlanRunOutcome insufficientSpace(qint64 needed, qint64 available)
    {
        return {Kind::insufficientSpace, 0, needed, available};
    }
    static PlanRunOutcome nothing() { return {Kind::nothing, 0, 0, 0}; }
    static PlanRunOutcome unavailable() { return {Kind::unavailable, 0, 0, 0}; }

    friend bool operator==(const PlanRunOutcome&, const PlanRunOutcome&) = default;
};

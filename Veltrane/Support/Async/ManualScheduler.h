#pragma once

#include "Support/Async/Scheduler.h"

#include <map>
#include <utility>

namespace Async {

// A Scheduler for tests whose time moves only by advance(): due actions run inside
// advance() in time order (equal times in scheduling order), with now() equal to their
// due time; actions scheduled meanwhile run in the same advance() when they fall due
// within it. An action whose token was cancelled never runs. A delay of zero or less is
// due at now() and runs at the next advance (even advance(0)). Use from one thread.
class ManualScheduler final : public Scheduler
{
public:
    void schedule(Duration delay, CancellationToken token, std::function<void()> action) override;

    Duration now() const { return m_now; }
    void advance(Duration by);
    void advanceTo(Duration instant);

    // Scheduled actions not yet run and not cancelled.
    int pendingCount() const;

private:
    struct Entry
    {
        CancellationToken token;
        std::function<void()> action;
    };

    Duration m_now{0};
    quint64 m_nextOrder = 0;
    std::map<std::pair<Duration, quint64>, Entry> m_entries;
};

} // namespace Async

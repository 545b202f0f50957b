/*
 * Holds actions in a map ordered by due time and scheduling order, and runs them from advanceTo(),
 * which moves the time to each due entry in turn.
 */
#include "Support/Async/ManualScheduler.h"

#include <algorithm>

namespace Async {

void ManualScheduler::schedule(Duration delay, CancellationToken token, std::function<void()> action)
{
    if (token.isCancelled())
        return;
    const Duration due = m_now + std::max(delay, Duration::zero());
    m_entries.emplace(std::make_pair(due, m_nextOrder++), Entry{std::move(token), std::move(action)});
}

void ManualScheduler::advance(Duration by)
{
    advanceTo(m_now + by);
}

void ManualScheduler::advanceTo(Duration instant)
{
    while (!m_entries.empty() && m_entries.begin()->first.first <= instant) {
        auto first = m_entries.begin();
        m_now = std::max(m_now, first->first.first);
        // Removed before it runs, so the action can schedule or advance without meeting its own
        // entry again.
        Entry entry = std::move(first->second);
        m_entries.erase(first);
        if (!entry.token.isCancelled())
            entry.action();
    }
    m_now = std::max(m_now, instant);
}

int ManualScheduler::pendingCount() const
{
    // Cancelled entries stay in the map until their time comes, so its size would count too many.
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const auto& entry) { return !entry.second.token.isCancelled(); }));
}

} // namespace Async

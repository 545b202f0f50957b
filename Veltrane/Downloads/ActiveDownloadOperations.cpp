/*
 * Keeps one process-wide table of start times behind a mutex: a Scope adds its row when it is
 * built and erases it when it is destroyed, and oldestStart() looks through the rows that are
 * left.
 */
#include "Downloads/ActiveDownloadOperations.h"

#include <QDateTime>

#include <map>
#include <mutex>

namespace {

struct Registry
{
    std::mutex lock;
    qint64 next = 0;
    std::map<qint64, qint64> starts; // token -> seconds since the epoch
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

} // namespace

ActiveDownloadOperations::Scope::Scope()
{
    Registry& shared = registry();
    std::lock_guard guard(shared.lock);
    m_token = shared.next++;
    shared.starts.emplace(m_token, QDateTime::currentSecsSinceEpoch());
}

ActiveDownloadOperations::Scope::~Scope()
{
    Registry& shared = registry();
    std::lock_guard guard(shared.lock);
    shared.starts.erase(m_token);
}

std::optional<qint64> ActiveDownloadOperations::oldestStart()
{
    Registry& shared = registry();
    std::lock_guard guard(shared.lock);
    std::optional<qint64> oldest;
    // The rows are ordered by token, not by time, and the wall clock can be set back, so the first
    // row need not hold the smallest time.
    for (const auto& [token, start] : shared.starts)
        if (!oldest || start < *oldest)
            oldest = start;
    return oldest;
}

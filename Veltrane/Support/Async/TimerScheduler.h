#pragma once

#include "Support/Async/Scheduler.h"

#include <memory>

namespace Async {

// The live Scheduler: one single-shot precise QTimer per scheduled action, living in the
// calling thread (which needs a running event loop). Cancelling the token deletes the
// timer. shared() is the one to inject by default.
class TimerScheduler final : public Scheduler
{
public:
    static std::shared_ptr<TimerScheduler> shared();

    void schedule(Duration delay, CancellationToken token, std::function<void()> action) override;
};

} // namespace Async

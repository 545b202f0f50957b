#pragma once

#include "Support/Async/CancellationToken.h"
#include "Support/Async/SharedTask.h"

#include <QCoro/QCoroTask>

// The task of one started install, as the model keeps it and the post-download pipeline
// awaits it: a copyable handle whose copies share the task. Cancelling it cancels the
// task's token, which stops the installer's stream and the cfgutil it runs; the task then
// ends as a cancelled install. An empty handle (default-constructed) has no task: it is
// finished, and cancelling it does nothing. Main thread.
class InstallTaskHandle
{
public:
    InstallTaskHandle() = default;
    InstallTaskHandle(Async::SharedTask<void> task, Async::CancellationToken token)
        : m_task(std::move(task)), m_token(std::move(token))
    {
    }

    bool isValid() const { return m_task.isValid(); }
    bool isFinished() const { return !m_task.isValid() || m_task.isFinished(); }
    bool isCancelled() const { return m_task.isValid() && m_token.isCancelled(); }
    void cancel() const;

    // Ends when the task has ended (at once when it has or there is none); never throws
    // for the task's sake. A waiter whose own `token` is cancelled stops waiting with
    // Async::CancellationError and leaves the install running.
    QCoro::Task<void> finished(Async::CancellationToken token = {}) const;

private:
    Async::SharedTask<void> m_task;
    Async::CancellationToken m_token;
};

/*
 * Both calls check for a task first, so an empty handle neither cancels nor waits.
 */
#include "Transfers/InstallTaskHandle.h"

void InstallTaskHandle::cancel() const
{
    if (m_task.isValid())
        m_token.cancel();
}

QCoro::Task<void> InstallTaskHandle::finished(Async::CancellationToken token) const
{
    if (!m_task.isValid())
        co_return;
    co_await m_task.result(std::move(token));
}

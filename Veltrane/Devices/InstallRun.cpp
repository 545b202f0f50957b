/*
 * Carries progress from a run to its one consumer through a channel both sides share. push()
 * queues a value and wakes the consumer; next() drains the queue before it looks at the end, so an
 * error arrives after the values pushed before it. A stop from the consumer's side discards both
 * queue and error.
 */
#include "Devices/InstallRun.h"

void InstallRun::Channel::push(const InstallProgress& value)
{
    if (m_ended || m_terminated)
        return;
    m_queue.push_back(value);
    wakeConsumer();
}

void InstallRun::Channel::finish()
{
    fail(nullptr);
}

void InstallRun::Channel::fail(std::exception_ptr error)
{
    if (m_ended)
        return;
    // Set before the handler runs, so a push or a second end made from inside it is dropped.
    m_ended = true;
    if (!m_terminated)
        m_error = std::move(error);
    // The handler may stop a process whose end this run still awaits; it never resumes us here.
    if (auto handler = std::exchange(m_onTermination, nullptr))
        handler();
    wakeConsumer();
}

void InstallRun::Channel::setTerminationHandler(std::function<void()> handler)
{
    // A handler that comes too late runs at once; otherwise a run stopped before it registered one
    // would never hear of the stop.
    if (m_terminated || m_ended) {
        if (handler)
            handler();
        return;
    }
    m_onTermination = std::move(handler);
}

void InstallRun::Channel::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    m_queue.clear();
    m_error = nullptr;
    if (auto handler = std::exchange(m_onTermination, nullptr))
        handler();
    wakeConsumer();
}

void InstallRun::Channel::wakeConsumer()
{
    // Emptied before the call, because the consumer resumes inside it and may already store its
    // next waiter here.
    if (auto wake = std::exchange(m_waiter, nullptr))
        wake();
}

InstallRun::InstallRun() : m_channel(std::make_shared<Channel>()) {}

InstallRun::InstallRun(std::shared_ptr<Channel> channel) : m_channel(std::move(channel)) {}

InstallRun& InstallRun::operator=(InstallRun&& other) noexcept
{
    if (this != &other) {
        // The run being replaced loses its consumer, so it is stopped before its channel is let
        // go.
        cancel();
        m_channel = std::move(other.m_channel);
    }
    return *this;
}

InstallRun::~InstallRun()
{
    cancel();
}

void InstallRun::cancel()
{
    // A moved-from InstallRun has no channel.
    if (m_channel)
        m_channel->terminate();
}

QCoro::Task<std::optional<InstallProgress>> InstallRun::next(Async::CancellationToken token)
{
    // Holds the channel across the wait, should the InstallRun be moved or dropped meanwhile.
    const std::shared_ptr<Channel> channel = m_channel;
    if (!channel)
        co_return std::nullopt;
    for (;;) {
        if (token.isCancelled())
            channel->terminate();
        if (channel->m_terminated)
            co_return std::nullopt;
        if (!channel->m_queue.empty()) {
            InstallProgress value = std::move(channel->m_queue.front());
            channel->m_queue.pop_front();
            co_return value;
        }
        if (channel->m_ended) {
            if (auto error = std::exchange(channel->m_error, nullptr))
                std::rethrow_exception(error);
            co_return std::nullopt;
        }
        Async::detail::Suspension wait([&](QObject* guard, const Async::detail::Suspension::Wake& wake) {
            channel->m_waiter = wake;
            token.onCancelled(guard, wake);
        });
        co_await wait.suspend();
        // The token may have done the waking, which leaves the used wake function in the channel.
        channel->m_waiter = nullptr;
    }
}

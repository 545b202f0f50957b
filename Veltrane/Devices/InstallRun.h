#pragma once

#include "Devices/InstallProgress.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Suspension.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The progress of one restore as a push stream. The run appends values to an unbounded
// queue and ends it once, normally or with an error; the consumer takes them with next().
//
// Whoever consumes owns the InstallRun. Cancelling the token given to next(), or dropping
// the InstallRun, stops the run (its termination handler stops a running cfgutil and
// prevents a later start) and from then on next() gives the end, never an error: a stopped
// install ends normally for its consumer. The stream's own end runs the handler too.
//
// Main thread only: the run, the consumer and the handler all live on it. A waiting
// consumer is resumed at once, inside the run's push.
class InstallRun
{
public:
    // The run's side of the stream.
    class Channel
    {
    public:
        // Values and the end after the stream ended or was stopped are dropped.
        void push(const InstallProgress& value);
        void finish();
        void fail(std::exception_ptr error);

        // Runs once, at the first of: the consumer stops, the stream ends.
        void setTerminationHandler(std::function<void()> handler);

        // Whether the consumer has stopped listening.
        bool isTerminated() const { return m_terminated; }
        // Whether the run has ended the stream (it may still be unwinding its process).
        bool hasEnded() const { return m_ended; }

        // The run body's own end, after its process is gone: for tests and owners that
        // must know no tool is left running.
        void markRunFinished() { m_runFinished = true; }
        bool isRunFinished() const { return m_runFinished; }

    private:
        friend class InstallRun;
        void terminate();
        void wakeConsumer();

        std::deque<InstallProgress> m_queue;
        bool m_ended = false;
        bool m_terminated = false;
        bool m_runFinished = false;
        std::exception_ptr m_error;
        std::function<void()> m_onTermination;
        Async::detail::Suspension::Wake m_waiter;
    };

    InstallRun();
    explicit InstallRun(std::shared_ptr<Channel> channel);
    InstallRun(InstallRun&&) noexcept = default;
    InstallRun& operator=(InstallRun&& other) noexcept;
    InstallRun(const InstallRun&) = delete;
    InstallRun& operator=(const InstallRun&) = delete;
    // Stops the run when it has not ended.
    ~InstallRun();

    const std::shared_ptr<Channel>& channel() const { return m_channel; }

    // The next value, or nothing at the end. Throws the run's error once, after every
    // value before it was taken; later calls give the end. With `token` cancelled (before
    // or during the wait) the run is stopped and the end is returned. One consumer at a time.
    QCoro::Task<std::optional<InstallProgress>> next(Async::CancellationToken token = {});

    // Stops the run, as a cancelled token does.
    void cancel();

private:
    std::shared_ptr<Channel> m_channel;
};

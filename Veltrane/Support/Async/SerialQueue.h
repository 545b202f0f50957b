#pragma once

#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>

namespace Async {

// A serial queue: a QThreadPool of exactly one thread (which never expires, so every job
// runs on the same thread) named after the queue's label, e.g.
// "com.brenhold.veltrane.persistence" (the pool's object name and the worker thread's
// name).
// - run(job) queues `job` (a callable without arguments) and returns its QFuture; jobs
//   run one at a time, in the order they were queued. An exception thrown by a job ends
//   up in the future; await it with Async::await(future, token) to get it back typed, on
//   the awaiting thread.
// - waitForDone() blocks until every queued job has run. The destructor waits too.
// Never hold a lock across a co_await, and never block the main thread on a queue whose
// jobs wait for the main thread.
class SerialQueue
{
public:
    explicit SerialQueue(const QString& label);
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;
    ~SerialQueue();

    QString label() const;

    template<typename F>
    auto run(F job) -> QFuture<std::invoke_result_t<F&>>
    {
        return QtConcurrent::run(&m_pool, [label = m_label, job = std::move(job)]() mutable {
            nameWorkerThread(label);
            return job();
        });
    }

    void waitForDone();

private:
    static void nameWorkerThread(const QString& label);

    QString m_label;
    QThreadPool m_pool;
};

} // namespace Async

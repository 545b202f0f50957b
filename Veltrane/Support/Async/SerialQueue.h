#pragma once

#include <QException>
#include <QFuture>
#include <QPromise>
#include <QRunnable>
#include <QString>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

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
        using Result = std::invoke_result_t<F&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        m_pool.start(new Job<F, Result>(m_label, std::move(job), std::move(promise)));
        return future;
    }

    void waitForDone();

private:
    // The queued job and its promise. The future handed out carries no runnable of its own,
    // so waiting on it (waitForFinished, result) only blocks; QtConcurrent's futures would
    // instead let the waiting thread take a job that has not started and run it there, out
    // of order and beside the job already running on the queue's thread.
    template<typename F, typename Result>
    class Job final : public QRunnable
    {
    public:
        Job(QString label, F job, std::shared_ptr<QPromise<Result>> promise)
            : m_label(std::move(label)), m_job(std::move(job)), m_promise(std::move(promise))
        {
        }

        void run() override
        {
            nameWorkerThread(m_label);
            if (!m_promise->isCanceled()) {
                try {
                    if constexpr (std::is_void_v<Result>)
                        m_job();
                    else
                        m_promise->addResult(m_job());
                } catch (const QException& exception) {
                    m_promise->setException(exception);
                } catch (...) {
                    // As QtConcurrent does: anything else travels wrapped (Async::await unwraps it).
                    m_promise->setException(QUnhandledException(std::current_exception()));
                }
            }
            m_promise->finish();
        }

    private:
        QString m_label;
        F m_job;
        std::shared_ptr<QPromise<Result>> m_promise;
    };

    static void nameWorkerThread(const QString& label);

    QString m_label;
    QThreadPool m_pool;
};

} // namespace Async

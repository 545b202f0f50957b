#pragma once

#include "Support/Async/Clock.h"
#include "Support/Async/ContinuousClock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

// Collects what a child process writes to one of its output streams and keeps at most
// `maximumBytes` of it. A reader thread of its own drains the pipe from construction on and
// goes on reading (and dropping) past the cap, so a chatty child never blocks on a full
// pipe, however busy the caller's thread is.
//
// One capture serves one stream of one child:
//     BoundedProcessCapture errors;                        // before the launch
//     routeChildOutput(process, -1, errors.writingDescriptor());
//     process.start();
//     errors.closeWritingEnd();                            // right after, launched or not
//     co_await Async::await(&process, token);
//     QString text = co_await errors.finish();             // only when the text is wanted
// A capture that is not finished stops when it is destroyed; nothing is left open.
// A worker thread without an event loop calls finishBlocking() in place of finish().
//
// The pipe is made close-on-exec, so only the child it is routed to (and that child's own
// children) hold the write end; the end of the stream arrives once all of them have closed it.
class BoundedProcessCapture
{
public:
    static constexpr qsizetype defaultMaximumBytes = 65536;
    // How long finish() waits for the end of the stream by default.
    static constexpr std::chrono::milliseconds defaultFinishTimeout{250};
    // Appended to the text when bytes were dropped, a read failed or the end never came.
    static QString truncationMarker(); // "\n[output truncated]"

    // Makes the pipe and starts the reader. Throws std::system_error when the system refuses
    // a pipe, a wake-up descriptor or a thread.
    explicit BoundedProcessCapture(qsizetype maximumBytes = defaultMaximumBytes);
    ~BoundedProcessCapture();
    BoundedProcessCapture(const BoundedProcessCapture&) = delete;
    BoundedProcessCapture& operator=(const BoundedProcessCapture&) = delete;

    // The write end for the child (see routeChildOutput); -1 once closed.
    int writingDescriptor() const;
    // Closes this process's copy of the write end; later calls do nothing.
    void closeWritingEnd();

    // Stops keeping bytes and ends the reader: for a launch that failed or a text nobody
    // wants. Closes both ends. finish() after stop() gives what was kept before.
    void stop();

    // Called once, after the child has ended: waits (suspending, not blocking the thread)
    // at most `timeout` on `clock` for the end of the stream, stops the capture and returns
    // the kept bytes as text (UTF-8; an invalid sequence reads as U+FFFD, a sequence cut off
    // at the end is dropped), followed by truncationMarker() when the text is incomplete.
    // The capture must outlive the wait.
    QCoro::Task<QString> finish(Async::Clock::Duration timeout = defaultFinishTimeout,
                                std::shared_ptr<Async::Clock> clock = Async::ContinuousClock::shared());

    // finish() for a thread that has no event loop to suspend on (a blocking process
    // runner): blocks the calling thread at most `timeout` for the end of the stream, with
    // the same result.
    QString finishBlocking(std::chrono::milliseconds timeout = defaultFinishTimeout);

    // Lenient UTF-8 decoding as finish() does it (for callers holding bytes of a child).
    static QString decodeOutput(const QByteArray& bytes);

private:
    struct State;
    QCoro::Task<void> waitForEnd(Async::CancellationToken token);
    // The tail of both finishes: stops the capture and returns the kept text.
    QString collect();

    std::unique_ptr<State> d;
};

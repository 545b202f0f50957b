#include "Platform/BoundedProcessCapture.h"

#include "Platform/SystemError.h"
#include "Support/Async/Suspension.h"
#include "Support/Async/TimeoutError.h"
#include "Support/Async/WithTimeout.h"

#include <QObject>
#include <QStringDecoder>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace BoundedProcessCaptureDetail {

// Tells the capture's owner thread that the reader has seen the end of the stream. The
// signal is emitted on the reader thread; receivers in other threads get it queued.
class EndOfStreamNotifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void reached();
};

} // namespace BoundedProcessCaptureDetail

using BoundedProcessCaptureDetail::EndOfStreamNotifier;

namespace {

void closeQuietly(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

struct BoundedProcessCapture::State
{
    ~State() { shutDown(); }

    void readLoop();
    void append(const char* bytes, qsizetype count);
    void markTruncated();
    void reachEnd();
    void shutDown();

    qsizetype maximumBytes = 0;
    int readFd = -1; // owned by the reader thread once it runs; it closes it on leaving
    int writeFd = -1;
    int wakeFd = -1; // an eventfd: written once to make the reader leave
    std::thread reader;
    std::atomic<bool> leaveRequested{false};
    EndOfStreamNotifier notifier;

    std::mutex lock; // guards the four fields below; never held while emitting
    QByteArray captured;
    bool truncated = false;
    bool reachedEnd = false;
    bool stopped = false;
    std::condition_variable endReached; // for finishBlocking(); notified once reachedEnd is set
};

void BoundedProcessCapture::State::readLoop()
{
    // Fixed 8 KiB reads; the descriptor is non-blocking, so one wake-up empties the pipe.
    char buffer[8192];
    bool ended = false;
    while (!ended && !leaveRequested.load()) {
        pollfd fds[2] = {{readFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            markTruncated();
            ended = true;
            break;
        }
        if (fds[1].revents != 0)
            break;
        while (!leaveRequested.load()) {
            const ssize_t count = ::read(readFd, buffer, sizeof buffer);
            if (count > 0) {
                append(buffer, count);
                continue;
            }
            if (count == 0) {
                ended = true;
            } else if (errno == EINTR) {
                continue;
            } else if (errno != EAGAIN) {
                markTruncated();
                ended = true;
            }
            break;
        }
    }
    closeQuietly(readFd);
    if (ended)
        reachEnd();
}

void BoundedProcessCapture::State::append(const char* bytes, qsizetype count)
{
    const std::lock_guard guard(lock);
    if (stopped)
        return;
    const qsizetype room = maximumBytes - captured.size();
    if (room > 0)
        captured.append(bytes, std::min(room, count));
    if (room < count)
        truncated = true;
}

void BoundedProcessCapture::State::markTruncated()
{
    const std::lock_guard guard(lock);
    truncated = true;
}

void BoundedProcessCapture::State::reachEnd()
{
    {
        const std::lock_guard guard(lock);
        if (reachedEnd)
            return;
        reachedEnd = true;
    }
    endReached.notify_all();
    Q_EMIT notifier.reached();
}

void BoundedProcessCapture::State::shutDown()
{
    closeQuietly(writeFd);
    {
        const std::lock_guard guard(lock);
        stopped = true;
    }
    if (reader.joinable()) {
        leaveRequested.store(true);
        const uint64_t one = 1;
        while (::write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        reader.join();
    }
    closeQuietly(readFd); // only still open when the reader never started
    closeQuietly(wakeFd);
}

QString BoundedProcessCapture::truncationMarker()
{
    return QStringLiteral("\n[output truncated]");
}

BoundedProcessCapture::BoundedProcessCapture(qsizetype maximumBytes) : d(std::make_unique<State>())
{
    d->maximumBytes = std::max<qsizetype>(0, maximumBytes);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throwSystemError("pipe2");
    d->readFd = ends[0];
    d->writeFd = ends[1];
    if (::fcntl(d->readFd, F_SETFL, O_NONBLOCK) != 0)
        throwSystemError("fcntl");
    d->wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (d->wakeFd < 0)
        throwSystemError("eventfd");
    try {
        d->reader = std::thread([state = d.get()] { state->readLoop(); });
    } catch (const std::system_error&) {
        d->shutDown();
        throw;
    }
}

BoundedProcessCapture::~BoundedProcessCapture() = default;

int BoundedProcessCapture::writingDescriptor() const
{
    return d->writeFd;
}

void BoundedProcessCapture::closeWritingEnd()
{
    closeQuietly(d->writeFd);
}

void BoundedProcessCapture::stop()
{
    d->shutDown();
}

QCoro::Task<void> BoundedProcessCapture::waitForEnd(Async::CancellationToken token)
{
    Async::detail::Suspension wait([&](QObject* guard, const Async::detail::Suspension::Wake& wake) {
        QObject::connect(&d->notifier, &EndOfStreamNotifier::reached, guard, wake);
        token.onCancelled(guard, wake);
        // An end reached before the connection was made has emitted already.
        const std::lock_guard lock(d->lock);
        if (d->reachedEnd)
            wake();
    });
    co_await wait.suspend();
    token.throwIfCancelled();
}

QCoro::Task<QString> BoundedProcessCapture::finish(Async::Clock::Duration timeout, std::shared_ptr<Async::Clock> clock)
{
    bool waiting = false;
    {
        const std::lock_guard lock(d->lock);
        waiting = !d->reachedEnd && !d->stopped;
    }
    if (waiting) {
        try {
            auto task = Async::withTimeout(
                timeout, [this](Async::CancellationToken token) { return waitForEnd(token); }, {}, std::move(clock));
            co_await std::move(task);
        } catch (const Async::TimeoutError&) {
            // Someone still holds the write end (a process the child left behind): the
            // text ends with what has arrived so far.
        }
    }
    co_return collect();
}

QString BoundedProcessCapture::finishBlocking(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock lock(d->lock);
        // A timeout is the same as in finish(): a process the child left behind still
        // holds the write end, and the text ends with what has arrived.
        d->endReached.wait_for(lock, timeout, [this] { return d->reachedEnd || d->stopped; });
    }
    return collect();
}

QString BoundedProcessCapture::collect()
{
    QByteArray bytes;
    bool incomplete = false;
    {
        const std::lock_guard lock(d->lock);
        d->stopped = true;
        bytes = d->captured;
        incomplete = d->truncated || !d->reachedEnd;
    }
    d->shutDown();
    QString text = decodeOutput(bytes);
    if (incomplete)
        text += truncationMarker();
    return text;
}

QString BoundedProcessCapture::decodeOutput(const QByteArray& bytes)
{
    // A stateful decoder keeps a sequence that is cut off at the end for a next call that
    // never comes: it is dropped, not shown as a replacement character.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

#include "BoundedProcessCapture.moc"

#include "Downloads/FirmwareFileVerification.h"

#include "Downloads/FileDescriptor.h"
#include "Downloads/RetryingIO.h"
#include "Downloads/StreamingDigest.h"
#include "Model/IPSWError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/Suspension.h"

#include <QException>
#include <QFile>
#include <QFuture>
#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned char zipSignature[4] = {0x50, 0x4B, 0x03, 0x04};

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The open file is still what it was when the check began: same size, and neither its
// content (modification time) nor its status (status-change time: links, rename over it,
// permissions, a touch) changed.
bool unchangedSince(int fd, const struct stat& before)
{
    struct stat after{};
    return ::fstat(fd, &after) == 0 && after.st_size == before.st_size && sameTime(after.st_mtim, before.st_mtim)
        && sameTime(after.st_ctim, before.st_ctim);
}

// The path still names the file that was opened.
bool pathStillNames(const QByteArray& path, const struct stat& opened)
{
    struct stat now{};
    return ::lstat(path.constData(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino;
}

QString hashToEnd(const FirmwareFileOperations& operations, int fd,
                  const FirmwareIntegrityExpectation::Digest& expected, const Async::CancellationToken* cancellation,
                  qint64& bytesHashed)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        RetryingIO::throwPosixError(EIO);
    StreamingDigest digest(expected.algorithm);
    // One buffer for the whole file; not zeroed, every byte used was read first.
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(FirmwareFileVerification::chunkSize);
    bytesHashed = 0;
    for (;;) {
        if (cancellation)
            cancellation->throwIfCancelled();
        const size_t count = RetryingIO::readSome(operations, fd, buffer.get(), FirmwareFileVerification::chunkSize);
        if (count == 0)
            break;
        digest.update(buffer.get(), count);
        bytesHashed += qint64(count);
        operations.didHashChunk(bytesHashed);
    }
    return digest.finishHex();
}

// Where a verification job stands. The job and a cancelling awaiter race for the step out
// of `queued`: whoever wins decides whether the file is ever opened.
enum JobState : int { queued, running, abandoned };

} // namespace

FirmwareVerificationResult FirmwareFileVerification::hashFirmwareFile(const QUrl& file,
                                                                      const FirmwareIntegrityExpectation& expectation,
                                                                      const Async::CancellationToken* cancellation,
                                                                      const FirmwareFileOperations& operations)
{
    if (!file.isLocalFile())
        throw IPSWError::unsafeDestination();
    const QByteArray path = QFile::encodeName(file.toLocalFile());
    // O_NONBLOCK: a FIFO put at the path must not hang the open; it fails the check below.
    const FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid())
        throw IPSWError::unsafeDestination();
    struct stat opened{};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        throw IPSWError::unsafeDestination();

    if (const std::optional<qint64> expectedSize = expectation.fileSize();
        expectedSize && *expectedSize != opened.st_size)
        throw IPSWError::fileSizeMismatch(*expectedSize, qint64(opened.st_size));

    // Doubles the kernel's read-ahead for a cold file; only advice, so its result is ignored.
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    unsigned char signature[sizeof zipSignature];
    if (RetryingIO::readUpTo(operations, fd.get(), signature, sizeof signature) < sizeof signature
        || std::memcmp(signature, zipSignature, sizeof signature) != 0)
        throw IPSWError::invalidFirmwareContainer();

    std::optional<QString> computed;
    qint64 bytesHashed = 0;
    if (const std::optional<FirmwareIntegrityExpectation::Digest>& expected = expectation.digest())
        computed = hashToEnd(operations, fd.get(), *expected, cancellation, bytesHashed);

    if (!unchangedSince(fd.get(), opened) || (computed && bytesHashed != qint64(opened.st_size))
        || !pathStillNames(path, opened))
        throw IPSWError::unsafeDestination();

    if (computed && *computed != expectation.digest()->hex)
        throw IPSWError::checksumMismatch(expectation.digest()->hex, *computed);

    return {qint64(opened.st_size), computed};
}

QCoro::Task<FirmwareVerificationResult>
FirmwareFileVerification::verifyFirmwareFile(QUrl file, FirmwareIntegrityExpectation expectation,
                                             Async::CancellationToken token, const FirmwareFileOperations& operations,
                                             QThreadPool* pool)
{
    token.throwIfCancelled();
    const FirmwareFileOperations* chosen = &operations;
    const auto state = std::make_shared<std::atomic<int>>(queued);
    QFuture<FirmwareVerificationResult> future =
        QtConcurrent::run(pool ? pool : verificationPool(), [file, expectation, token, state, chosen] {
            int expected = queued;
            if (!state->compare_exchange_strong(expected, running))
                throw Async::CancellationError();
            return hashFirmwareFile(file, expectation, &token, *chosen);
        });

    if (!future.isFinished()) {
        QFutureWatcher<FirmwareVerificationResult> watcher;
        Async::detail::Suspension wait([&](QObject* guard, const Async::detail::Suspension::Wake& wake) {
            QObject::connect(&watcher, &QFutureWatcherBase::finished, guard, wake);
            // A queued job is abandoned at once. A running one sees the token before its
            // next chunk and ends; the await then ends with it, through `finished`.
            token.onCancelled(guard, [state, wake] {
                int expected = queued;
                if (state->compare_exchange_strong(expected, abandoned))
                    wake();
            });
            watcher.setFuture(future);
        });
        co_await wait.suspend();
        if (state->load() == abandoned)
            throw Async::CancellationError();
    }

    try {
        future.waitForFinished(); // finished already: only rethrows the job's exception
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
    token.throwIfCancelled();
    co_return future.result();
}

QThreadPool* FirmwareFileVerification::verificationPool()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setObjectName(QStringLiteral("com.brenhold.veltrane.verification"));
        pool.setMaxThreadCount(2);
        pool.setThreadPriority(QThread::LowPriority);
        return true;
    }();
    Q_UNUSED(configured);
    return &pool;
}

#include "Downloads/FirmwareCompressor.h"

#include "Downloads/CompressorError.h"
#include "Downloads/FileDescriptor.h"
#include "Downloads/FirmwareFilePolicy.h"
#include "Platform/BoundedProcessCapture.h"
#include "Platform/ChildOutputRouting.h"
#include "Platform/PartialFile.h"
#include "Support/Async/AwaitFuture.h"
#include "Support/Async/AwaitProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = Async::Clock;

// What both jobs know once the input and the output's place have been checked.
struct Job
{
    QString input;
    QString output;
    qint64 totalBytes = 1;
    mode_t permissions = 0644; // the input's, given to the copy
};

// Progress from a worker thread to the handler on the thread that made the relay, in
// order. The owner calls deliverPending() once the worker has ended, so nothing posted is
// lost even when the worker ends before its queued delivery runs.
class ProgressRelay
{
public:
    explicit ProgressRelay(FirmwareCompressor::ProgressHandler handler) : m_handler(std::move(handler)) {}

    void post(const CompressionProgress& progress)
    {
        bool first = false;
        {
            const std::lock_guard lock(m_lock);
            first = m_pending.isEmpty();
            m_pending.append(progress);
        }
        if (first)
            QMetaObject::invokeMethod(&m_receiver, [this] { deliverPending(); }, Qt::QueuedConnection);
    }

    void deliverPending()
    {
        QList<CompressionProgress> batch;
        {
            const std::lock_guard lock(m_lock);
            batch.swap(m_pending);
        }
        if (m_handler) {
            for (const CompressionProgress& progress : batch)
                m_handler(progress);
        }
    }

private:
    FirmwareCompressor::ProgressHandler m_handler;
    QObject m_receiver; // lives in the owner's thread; queued deliveries die with it
    std::mutex m_lock;
    QList<CompressionProgress> m_pending;
};

double seconds(Clock::Duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double rateOf(qint64 bytes, double elapsedSeconds)
{
    if (elapsedSeconds <= 0)
        return 0;
    return std::max(0.0, double(bytes) / elapsedSeconds);
}

qint64 sizeOf(int fd)
{
    struct stat info{};
    return ::fstat(fd, &info) == 0 ? qint64(info.st_size) : 0;
}

// Checks shared by both jobs, in order: the input is there, the zip tool is there (zip
// only), and a file already at the output's name is one the policy lets us replace.
Job prepare(const FirmwareCompressor::Settings& settings, const QUrl& input, CompressionAlgorithm algorithm)
{
    Job job;
    job.input = input.isLocalFile() ? QFileInfo(input.toLocalFile()).absoluteFilePath() : QString();
    struct stat info{};
    if (job.input.isEmpty() || ::stat(QFile::encodeName(job.input).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        throw CompressorError::inputFileNotFound();
    if (CompressionAlgorithms::zipLevel(algorithm) && !QFileInfo::exists(settings.tools.zip))
        throw CompressorError::zipBinaryNotFound();
    job.output = job.input + CompressionAlgorithms::fileSuffix(algorithm);

    struct stat existing{};
    if (::lstat(QFile::encodeName(job.output).constData(), &existing) == 0) {
        try {
            FirmwareFilePolicy::validatedManagedFirmwareFile(
                QUrl::fromLocalFile(job.output), FirmwareFilePolicy::allManagedFirmwareDirectories(settings.folders),
                FirmwareFilePolicy::libraryFileExtensions());
        } catch (...) {
            throw CompressorError::compressionFailed();
        }
    }
    job.totalBytes = qint64(info.st_size);
    job.permissions = info.st_mode & 0777;
    return job;
}

// The output's partial file; a folder that cannot take it is outputDirectoryUnavailable.
std::unique_ptr<PartialFile> createPartial(const QString& output)
{
    try {
        return std::make_unique<PartialFile>(output);
    } catch (const std::system_error&) {
        throw CompressorError::outputDirectoryUnavailable();
    }
}

void commit(PartialFile& partial, mode_t permissions)
{
    try {
        partial.commit(permissions);
    } catch (const std::system_error&) {
        throw CompressorError::compressionFailed();
    }
}

// The zip job: the tool writes the archive to its standard output, which is our partial
// file, and is given the input by its name in its own folder, so the entry carries no
// path. "./" keeps a name that starts with "-" from reading as an option (zip drops it).
QCoro::Task<void> runZip(FirmwareCompressor::Settings settings, Job job, int level,
                         FirmwareCompressor::ProgressHandler report, Async::CancellationToken token)
{
    const std::unique_ptr<PartialFile> partial = createPartial(job.output);
    std::unique_ptr<BoundedProcessCapture> errors;
    try {
        errors = std::make_unique<BoundedProcessCapture>(FirmwareCompressor::zipErrorCaptureBytes);
    } catch (const std::system_error&) {
        throw CompressorError::compressionFailed();
    }
    const QFileInfo input(job.input);
    QProcess process;
    process.setProgram(settings.tools.zip);
    process.setArguments({QStringLiteral("-q"), QStringLiteral("-%1").arg(level), QStringLiteral("-"),
                          QStringLiteral("./") + input.fileName()});
    process.setWorkingDirectory(input.absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    routeChildOutput(process, partial->descriptor(), errors->writingDescriptor());
    process.start();
    errors->closeWritingEnd();

    // Sampled while zip runs, and once more after it ended within a sample interval.
    bool cancelled = false;
    Clock::Duration lastSample = settings.clock->now();
    qint64 lastSize = 0;
    try {
        do {
            co_await settings.clock->sleepFor(FirmwareCompressor::sampleInterval, token);
            const qint64 size = sizeOf(partial->descriptor());
            const Clock::Duration now = settings.clock->now();
            const double fraction = job.totalBytes < 1 ? 0 : std::min(0.99, double(size) / double(job.totalBytes));
            if (report)
                report({fraction, size, rateOf(size - lastSize, seconds(now - lastSample))});
            lastSample = now;
            lastSize = size;
        } while (process.state() != QProcess::NotRunning);
    } catch (const Async::CancellationError&) {
        cancelled = true;
    }
    if (cancelled) {
        // Waits until the child has really gone (terminate, then kill after the grace
        // period), so nothing writes into the partial file once it is removed.
        Async::stopProcess(&process);
        co_await Async::await(&process, {});
        partial->discard();
        throw Async::CancellationError();
    }

    if (process.error() == QProcess::FailedToStart) {
        const std::string reason = process.errorString().toStdString();
        throw CompressorError::compressionFailed(std::make_exception_ptr(std::runtime_error(reason)));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const qint32 status = process.exitCode();
        const QString text = co_await errors->finish(BoundedProcessCapture::defaultFinishTimeout, settings.clock);
        throw CompressorError::subprocessFailed(status, text);
    }
    commit(*partial, job.permissions);
    if (report)
        report({1.0, job.totalBytes, 0});
}

// The xz job's worker: opens the input, encodes into the partial file, reports at most
// every 0.5 s (and after the last chunk) and puts the copy in place.
void encodeXz(const Job& job, const XzStreamEncoder::Options& options, ProgressRelay* relay,
              const std::atomic<bool>* stop)
{
    const FileDescriptor input(::open(QFile::encodeName(job.input).constData(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0)
        throw CompressorError::inputFileNotFound();
    const std::unique_ptr<PartialFile> partial = createPartial(job.output);

    using Steady = std::chrono::steady_clock;
    Steady::time_point lastReport = Steady::now();
    qint64 writtenAtLastReport = 0;
    XzStreamEncoder::encode(
        input.get(), partial->descriptor(), options,
        [&](const XzStreamEncoder::Counts& counts) {
            const Steady::time_point now = Steady::now();
            if (now - lastReport < FirmwareCompressor::sampleInterval && !counts.finished)
                return;
            const double fraction =
                job.totalBytes > 0 ? std::min(0.99, double(counts.bytesRead) / double(job.totalBytes)) : 0;
            const double elapsed = std::chrono::duration<double>(now - lastReport).count();
            relay->post({fraction, counts.bytesWritten, rateOf(counts.bytesWritten - writtenAtLastReport, elapsed)});
            lastReport = now;
            writtenAtLastReport = counts.bytesWritten;
        },
        stop);
    partial->commit(job.permissions);
}

QCoro::Task<void> runXz(FirmwareCompressor::Settings settings, Job job, FirmwareCompressor::ProgressHandler report,
                        Async::CancellationToken token)
{
    // Both live in this frame, which always waits for the worker to end: the worker uses
    // them by plain pointer.
    ProgressRelay relay(report);
    std::atomic<bool> stop{false};
    QObject context;
    token.onCancelled(&context, [&stop] { stop.store(true); });

    QFuture<void> work = QtConcurrent::run(
        [job, options = settings.xz, relay = &relay, stop = &stop] { encodeXz(job, options, relay, stop); });
    std::exception_ptr failure;
    try {
        co_await Async::await(work);
    } catch (...) {
        failure = std::current_exception();
    }
    relay.deliverPending();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Async::CancellationError&) {
            throw;
        } catch (...) {
            throw CompressorError::compressionFailed();
        }
    }
    if (report)
        report({1.0, job.totalBytes, 0});
}

QCoro::Task<void> runJob(FirmwareCompressor::Settings settings, QUrl input, CompressionAlgorithm algorithm,
                         FirmwareCompressor::ProgressHandler report, Async::CancellationToken token)
{
    token.throwIfCancelled();
    if (algorithm == CompressionAlgorithm::none)
        throw CompressorError::algorithmIsNone();
    const Job job = prepare(settings, input, algorithm);
    if (const std::optional<int> level = CompressionAlgorithms::zipLevel(algorithm))
        co_await runZip(std::move(settings), job, *level, std::move(report), std::move(token));
    else
        co_await runXz(std::move(settings), job, std::move(report), std::move(token));
}

} // namespace

FirmwareCompressor::FirmwareCompressor(ToolPaths tools, FirmwareFolderEnvironment folders,
                                       std::shared_ptr<Async::Clock> clock, XzStreamEncoder::Options xz)
    : m_settings{std::move(tools), std::move(folders), std::move(clock), xz}
{
}

QCoro::Task<void> FirmwareCompressor::compress(QUrl input, CompressionAlgorithm algorithm, ProgressHandler onProgress,
                                               Async::CancellationToken token) const
{
    return runJob(m_settings, std::move(input), algorithm, std::move(onProgress), std::move(token));
}

std::optional<QUrl> FirmwareCompressor::compressedFileURL(const QUrl& input, CompressionAlgorithm algorithm)
{
    if (algorithm == CompressionAlgorithm::none)
        return std::nullopt;
    return QUrl::fromLocalFile(input.toLocalFile() + CompressionAlgorithms::fileSuffix(algorithm));
}

#include "Downloads/LiveDownloadTransfer.h"

#include "Downloads/BackgroundDigest.h"
#include "Downloads/DownloadResumeRecord.h"
#include "Downloads/FileDescriptor.h"
#include "Downloads/FirmwareFilePolicy.h"
#include "Downloads/HTTPResponseHead.h"
#include "Downloads/WritebackStarter.h"
#include "Net/CurlAccessManager.h"
#include "Net/TrustedRequest.h"
#include "Net/URLLoadingError.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/Spawn.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>

// What the transfer object (main thread) and its worker (own thread) share. The flags
// without a lock are read and written on the main thread only.
struct LiveDownloadTransfer::Shared
{
    TransferFolder folder;
    QString partialName;
    std::shared_ptr<BusyPartials> busy;
    DownloadTransferCallbacks callbacks; // main thread only

    std::atomic<qint64> written{0};
    std::atomic<qint64> expected{-1};
    std::atomic<bool> progressPending{false};
    // Set on the main thread when resume data naming the partial file was handed out.
    std::atomic<bool> keepPartial{false};

    bool alive = true;    // the transfer object exists (main thread)
    bool stopped = false; // cancel() was called: no callback any more (main thread)

    mutable std::mutex addressLock;
    QUrl originalURL;
    QUrl currentURL;
    std::optional<WrittenFile> written_; // set by the worker before `finished` is posted

    // Pauses waiting for their answer. Whichever side sees a pause first after the worker
    // has ended answers it, so a pause asked for just as the transfer ends is never lost.
    using PauseAnswer = std::function<void(std::optional<QByteArray>)>;
    std::mutex pauseLock;
    bool workerEnded = false;
    std::vector<PauseAnswer> pauseAnswers;

    Shared(TransferFolder transferFolder, QString name, std::shared_ptr<BusyPartials> busyPartials)
        : folder(std::move(transferFolder)), partialName(std::move(name)), busy(std::move(busyPartials))
    {
    }
    ~Shared()
    {
        if (!keepPartial)
            folder.remove(partialName);
        if (busy)
            busy->remove(partialName);
    }

    QUrl current() const
    {
        std::lock_guard guard(addressLock);
        return currentURL;
    }
    void setCurrent(const QUrl& url)
    {
        std::lock_guard guard(addressLock);
        currentURL = url;
    }
};

namespace {

constexpr qint64 rehashChunk = 1024 * 1024;

// Runs `f` on the main thread unless the transfer is gone or cancelled by then.
template<class F>
void postCallback(const std::shared_ptr<LiveDownloadTransfer::Shared>& shared, F f)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [shared, f = std::move(f)]() mutable {
            if (shared->alive && !shared->stopped)
                f(*shared);
        },
        Qt::QueuedConnection);
}

// The body's way into the partial file: plain writes at the file's current offset. It
// takes the network's blocks as they are (a block sink), so the bytes are copied once, into
// the file, and the digest shares the block. Each write moves the shared byte count on
// and, unless one is already waiting, posts one progress callback that reads the count when
// it runs, so a fast transfer sends the main thread a handful of posts rather than one per
// network read.
class PartialFileDevice : public QIODevice, public TrustedRequest::BlockSink
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        // Bytes written at the end of the file, in a block when they came as one.
        virtual void written(const char* data, qint64 size, const QByteArray* block) = 0;
    };

    PartialFileDevice(const std::shared_ptr<FileDescriptor>& file, std::shared_ptr<LiveDownloadTransfer::Shared> shared,
                      Listener& listener)
        : m_fd(file->get()), m_shared(std::move(shared)), m_listener(listener), m_writeback(file)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }

    bool take(QByteArray block) override { return store(block.constData(), block.size(), &block); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override { return store(data, size, nullptr) ? size : -1; }

private:
    bool store(const char* data, qint64 size, const QByteArray* block)
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t count = ::write(m_fd, data + done, size_t(size - done));
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (count == 0)
                return false;
            done += count;
        }
        const qint64 end = m_shared->written.fetch_add(size) + size;
        startWriteback(end - size, end);
        if (!m_shared->progressPending.exchange(true)) {
            postCallback(m_shared, [](LiveDownloadTransfer::Shared& shared) {
                shared.progressPending = false;
                if (shared.callbacks.progress)
                    shared.callbacks.progress(shared.written.load(), shared.expected.load());
            });
        }
        m_listener.written(data, size, block);
        return true;
    }

    // Starts the disk write of each stretch of `writebackStretch` bytes as soon as it is
    // complete, on the starter's thread, without waiting for it. Left alone, the written
    // pages pile up in the page cache until the kernel's dirty limits are reached, and from
    // then on every write is throttled until the disk catches up; started early, the disk
    // works alongside the transfer. Durability is not its business: the commit still flushes
    // the whole file. `from` is where this write began (below the last start after the file
    // was cut back).
    void startWriteback(qint64 from, qint64 end)
    {
        if (m_writebackFrom < 0 || from < m_writebackFrom)
            m_writebackFrom = from;
        if (end - m_writebackFrom < writebackStretch)
            return;
        m_writeback.request(m_writebackFrom, end);
        m_writebackFrom = end;
    }

    static constexpr qint64 writebackStretch = qint64(32) * 1024 * 1024;

    int m_fd;
    std::shared_ptr<LiveDownloadTransfer::Shared> m_shared;
    Listener& m_listener;
    qint64 m_writebackFrom = -1; // the first byte whose disk write has not been started
    WritebackStarter m_writeback;
};

// A device that takes nothing: handing it to the request aborts the answer's body.
class RefusingDevice : public QIODevice
{
public:
    RefusingDevice() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

// "bytes A-B/T" with A <= B < T; a total of "*" is not accepted.
struct ContentRange
{
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = 0;

    static std::optional<ContentRange> parse(const QByteArray& value)
    {
        static const QRegularExpression pattern(
            QStringLiteral("^\\s*bytes\\s+(\\d{1,18})-(\\d{1,18})/(\\d{1,18})\\s*$"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(value));
        if (!match.hasMatch())
            return std::nullopt;
        const ContentRange range{match.captured(1).toLongLong(), match.captured(2).toLongLong(),
                                 match.captured(3).toLongLong()};
        if (range.first > range.last || range.last >= range.total)
            return std::nullopt;
        return range;
    }
};

// The validator to send back as If-Range: a strong ETag, else Last-Modified.
QByteArray validatorOf(const TrustedRequest::Answer& head)
{
    const QByteArray etag = head.rawHeader(QByteArrayLiteral("ETag")).value_or(QByteArray()).trimmed();
    if (!etag.isEmpty() && !etag.startsWith("W/") && DownloadResumeRecord::isUsableValidator(etag))
        return etag;
    const QByteArray modified = head.rawHeader(QByteArrayLiteral("Last-Modified")).value_or(QByteArray()).trimmed();
    if (DownloadResumeRecord::isUsableValidator(modified))
        return modified;
    return {};
}

} // namespace

// Lives on the transfer's thread and does all the network and file work there.
class LiveDownloadTransfer::Worker : public QObject, private PartialFileDevice::Listener
{
public:
    enum class Stop { none, cancel, pause };

    Worker(std::shared_ptr<Shared> shared, Start start, Settings settings)
        : m_shared(std::move(shared)),
          m_file(std::move(start.partial.file)),
          m_offset(start.offset),
          m_validator(std::move(start.validator)),
          m_original(std::move(start.originalURL)),
          m_algorithm(start.digest),
          m_settings(std::move(settings))
    {
    }

    // All three run on the worker's thread.
    void begin()
    {
        if (m_state != State::waiting)
            return;
        m_state = State::running;
        Async::spawn([this]() -> QCoro::Task<void> { co_await transfer(); });
    }

    // A pause's answer waits in Shared::pauseAnswers and is given when the transfer ends.
    void stop(Stop reason)
    {
        switch (m_state) {
        case State::waiting:
            m_state = State::ended;
            end(std::nullopt);
            break;
        case State::running:
            if (m_stop == Stop::none || reason == Stop::cancel)
                m_stop = reason;
            m_token.cancel();
            break;
        case State::ended: break;
        }
    }

    // Queues `done(data)` on the main thread, unless the transfer object is gone by then.
    // Not through postCallback: a pause is answered even after cancelProducingResumeData.
    static void answerPause(const std::shared_ptr<Shared>& shared, Shared::PauseAnswer done,
                            std::optional<QByteArray> data)
    {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [shared, done = std::move(done), data] {
                if (!shared->alive)
                    return;
                if (data)
                    shared->keepPartial = true;
                done(data);
            },
            Qt::QueuedConnection);
    }

private:
    enum class State { waiting, running, ended };

    // Answers the waiting pauses with `data`, lets go of the file and of the shared state (so
    // the partial file goes as soon as the transfer object does) and quits the thread.
    void end(const std::optional<QByteArray>& data)
    {
        std::vector<Shared::PauseAnswer> answers;
        {
            std::lock_guard guard(m_shared->pauseLock);
            m_shared->workerEnded = true;
            answers.swap(m_shared->pauseAnswers);
        }
        for (Shared::PauseAnswer& done : answers)
            answerPause(m_shared, std::move(done), data);
        m_file.reset();
        m_shared.reset();
        thread()->quit();
    }

    std::optional<QByteArray> resumeData() const
    {
        struct stat status{};
        if (!m_file || ::fstat(m_file->get(), &status) != 0 || status.st_size <= 0)
            return std::nullopt;
        DownloadResumeRecord record;
        record.originalURL = m_original;
        record.currentURL = m_shared->current();
        record.partialName = m_shared->partialName;
        record.folder = m_shared->folder.path();
        record.bytesOnDisk = qint64(status.st_size);
        record.validator = m_validator;
        return record.encode();
    }

    // Writes the record beside the partial file (flushed) and hands it to the owner. The
    // partial file itself is not flushed: that would stall the transfer for every byte
    // written since the last record. A process that is killed loses nothing (the bytes are
    // in the page cache); after a power loss the next transfer starts at what the file
    // holds, at most the recorded count, and bytes the disk lost are caught by the digest.
    void checkpoint()
    {
        m_lastCheckpoint = std::chrono::steady_clock::now();
        if (!m_file)
            return;
        const std::optional<QByteArray> data = resumeData();
        if (!data)
            return;
        m_shared->folder.writeRecord(m_shared->partialName, *data);
        postCallback(m_shared, [data = *data](Shared& s) {
            s.keepPartial = true;
            if (s.callbacks.checkpoint)
                s.callbacks.checkpoint(data);
        });
    }

    void checkpointWhenDue()
    {
        if (std::chrono::steady_clock::now() - m_lastCheckpoint >= m_settings.checkpointInterval)
            checkpoint();
    }

    bool truncateTo(qint64 size)
    {
        if (::ftruncate(m_file->get(), off_t(size)) != 0 || ::lseek(m_file->get(), off_t(size), SEEK_SET) < 0)
            return false;
        m_shared->written = size;
        if (size == 0)
            startDigest();
        return true;
    }

    void startDigest()
    {
        m_digest.reset();
        m_hashed = 0;
        if (m_algorithm)
            m_digest = std::make_unique<BackgroundDigest>(*m_algorithm);
    }

    // Makes the digest cover exactly the first `offset` bytes of the file: the bytes a
    // continued file already holds are read once. A read failure leaves no digest (the
    // commit then hashes the file itself).
    void prepareDigest(qint64 offset)
    {
        if (!m_algorithm || (m_digest && m_hashed == offset))
            return;
        startDigest();
        const auto buffer = std::make_unique_for_overwrite<char[]>(rehashChunk);
        while (m_hashed < offset) {
            const ssize_t count = ::pread(m_file->get(), buffer.get(),
                                          size_t(std::min<qint64>(rehashChunk, offset - m_hashed)), off_t(m_hashed));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                m_digest.reset();
                return;
            }
            m_digest->update(buffer.get(), size_t(count));
            m_hashed += count;
        }
    }

    void written(const char* data, qint64 size, const QByteArray* block) override
    {
        if (m_digest) {
            if (block)
                m_digest->update(*block);
            else
                m_digest->update(data, size_t(size));
            m_hashed += size;
        }
        checkpointWhenDue();
    }

    // What the finished transfer wrote, read after its last write.
    std::optional<WrittenFile> describeWritten()
    {
        struct stat status{};
        if (!m_file || ::fstat(m_file->get(), &status) != 0)
            return std::nullopt;
        WrittenFile file;
        file.path = m_shared->folder.filePath(m_shared->partialName);
        file.size = qint64(status.st_size);
        file.device = quint64(status.st_dev);
        file.inode = quint64(status.st_ino);
        file.modifiedSeconds = qint64(status.st_mtim.tv_sec);
        file.modifiedNanoseconds = qint64(status.st_mtim.tv_nsec);
        if (m_digest && m_hashed == file.size) {
            if (std::optional<QString> hex = m_digest->finishHex()) {
                file.algorithm = m_algorithm;
                file.digestHex = std::move(*hex);
            }
        }
        m_digest.reset();
        return file;
    }

    void announceBeginning(qint64 offset)
    {
        postCallback(m_shared, [offset](Shared& s) {
            if (s.callbacks.began)
                s.callbacks.began(offset);
        });
    }

    // Judges the final answer's head and says where its body goes.
    QIODevice* sinkFor(const TrustedRequest::Answer& head, qint64 offset)
    {
        m_shared->setCurrent(head.url);
        if (!head.status)
            return nullptr;
        const int status = *head.status;
        if (status == 206) {
            const std::optional<ContentRange> range =
                ContentRange::parse(head.rawHeader(QByteArrayLiteral("Content-Range")).value_or(QByteArray()));
            if (!range || range->first != offset || range->last + 1 != range->total) {
                m_rangeRefused = true;
                return &m_refuse;
            }
            if (!truncateTo(offset))
                return &m_refuse;
            m_shared->expected = range->total;
            m_validator = validatorOf(head);
            announceBeginning(offset);
            return m_device.get();
        }
        if (head.isSuccess()) {
            if (!truncateTo(0))
                return &m_refuse;
            const std::optional<qint64> length = head.contentLength();
            m_shared->expected = length ? *length : -1;
            m_validator = validatorOf(head);
            announceBeginning(0);
            return m_device.get();
        }
        if (status == 416 && offset > 0) {
            // The partial file is not a prefix of what the server has now.
            m_rangeRefused = true;
            return &m_refuse;
        }
        // Any other answer ends the transfer as it is; its body is of no use.
        return nullptr;
    }

    QCoro::Task<void> transfer()
    {
        const std::shared_ptr<Shared> shared = m_shared;
        m_lastCheckpoint = std::chrono::steady_clock::now();
        m_device =
            std::make_unique<PartialFileDevice>(m_file, shared, static_cast<PartialFileDevice::Listener&>(*this));
        // libcurl on a thread of this transfer's own: the bytes reach the file with less work
        // on the way than through Qt's HTTP stack, and a start over from the first byte
        // (a refused range) reuses the connection.
        auto network = std::make_unique<CurlAccessManager>();
        const TrustedHosts hosts = m_settings.hosts;
        const RedirectDelegate redirects(
            [hosts](const QUrl& url) { return FirmwareFilePolicy::isTrustedFirmwareDownloadURL(url, hosts); });

        std::optional<TrustedRequest::Answer> answer;
        std::exception_ptr failure;
        bool restarted = false;
        for (;;) {
            const qint64 offset = m_offset;
            TrustedRequest::Options options;
            options.headers.append({QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity")});
            if (offset > 0) {
                options.headers.append({QByteArrayLiteral("Range"), "bytes=" + QByteArray::number(offset) + '-'});
                if (!m_validator.isEmpty())
                    options.headers.append({QByteArrayLiteral("If-Range"), m_validator});
            }
            options.tls = m_settings.tls;
            options.idleLimit = m_settings.idleLimit;
            options.totalLimit = m_settings.resourceLimit;
            options.sink = [this, offset](const TrustedRequest::Answer& head) { return sinkFor(head, offset); };
            m_rangeRefused = false;
            shared->written = offset;
            prepareDigest(offset);
            try {
                answer = co_await TrustedRequest::get(network.get(), m_original, redirects, options, m_token);
            } catch (const URLLoadingError&) {
                if (!m_rangeRefused || m_token.isCancelled()) {
                    failure = std::current_exception();
                    break;
                }
            } catch (...) {
                failure = std::current_exception();
                break;
            }
            if (!m_rangeRefused)
                break;
            // The server would not continue where the file stops: start over, once.
            if (restarted || !truncateTo(0)) {
                answer.reset();
                failure = std::make_exception_ptr(
                    URLLoadingError(URLLoadingError::Code::badServerResponse, m_original,
                                    QStringLiteral("The server answered a range request with another range.")));
                break;
            }
            restarted = true;
            m_offset = 0;
            m_validator.clear();
        }
        network.reset();
        m_device.reset();
        m_state = State::ended;

        if (m_stop != Stop::none) {
            // Stopped from outside: a cancel answers nothing, a pause answers with what is on
            // disk. The callbacks of the transfer are not called any more.
            std::optional<QByteArray> data = m_stop == Stop::pause ? resumeData() : std::nullopt;
            // Recorded beside the partial file too, so the folder is known as ours even when
            // no checkpoint came before the pause.
            if (data)
                m_shared->folder.writeRecord(m_shared->partialName, *data);
            end(data);
            co_return;
        }
        if (failure) {
            // What arrived so far is kept for the next attempt, which continues it.
            checkpoint();
            postCallback(shared, [failure](Shared& s) {
                if (s.callbacks.failed)
                    s.callbacks.failed(failure);
            });
        } else {
            const HTTPResponseHead head{answer->status.value_or(0), answer->url};
            const std::optional<HTTPResponseHead> reported =
                answer->status ? std::optional<HTTPResponseHead>(head) : std::nullopt;
            const QUrl file = QUrl::fromLocalFile(shared->folder.filePath(shared->partialName));
            // An answer that is not the file (a 503 to a resumed request) leaves the partial
            // file for the next attempt.
            const bool delivered = answer->status && *answer->status >= 200 && *answer->status < 300;
            if (!delivered)
                checkpoint();
            else
                shared->written_ = describeWritten();
            postCallback(shared, [reported, file, delivered](Shared& s) {
                // A delivered file is not continued: it goes with the transfer object.
                if (delivered)
                    s.keepPartial = false;
                // The last progress count first, so the handler sees the final size.
                if (s.callbacks.progress && s.expected.load() > 0)
                    s.callbacks.progress(s.written.load(), s.expected.load());
                if (s.callbacks.finished)
                    s.callbacks.finished(reported, file);
            });
        }
        end(std::nullopt);
    }

    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<FileDescriptor> m_file;
    qint64 m_offset;
    QByteArray m_validator;
    QUrl m_original;
    std::optional<FirmwareIntegrityExpectation::Digest::Algorithm> m_algorithm;
    // Hashed on a thread of its own, so the receiving thread only copies the bytes.
    std::unique_ptr<BackgroundDigest> m_digest;
    qint64 m_hashed = 0;
    Settings m_settings;

    State m_state = State::waiting;
    Stop m_stop = Stop::none;
    Async::CancellationToken m_token;
    std::chrono::steady_clock::time_point m_lastCheckpoint;
    std::unique_ptr<PartialFileDevice> m_device;
    RefusingDevice m_refuse;
    bool m_rangeRefused = false;
};

LiveDownloadTransfer::LiveDownloadTransfer(qint64 identifier, TransferFolder folder, Start start, Settings settings,
                                           DownloadTransferCallbacks callbacks, QThread* thread)
    : m_identifier(identifier), m_shared(std::make_shared<Shared>(std::move(folder), start.partial.name, settings.busy))
{
    m_shared->callbacks = std::move(callbacks);
    m_shared->originalURL = start.originalURL;
    m_shared->currentURL = start.currentURL;
    m_shared->written = start.offset;
    auto* worker = new Worker(m_shared, std::move(start), std::move(settings));
    worker->moveToThread(thread);
    m_worker = worker;
}

LiveDownloadTransfer::~LiveDownloadTransfer()
{
    m_shared->alive = false;
    cancel();
}

QObject* LiveDownloadTransfer::worker() const
{
    return m_worker;
}

qint64 LiveDownloadTransfer::identifier() const
{
    return m_identifier;
}

QUrl LiveDownloadTransfer::originalURL() const
{
    std::lock_guard guard(m_shared->addressLock);
    return m_shared->originalURL;
}

QUrl LiveDownloadTransfer::currentURL() const
{
    return m_shared->current();
}

std::optional<WrittenFile> LiveDownloadTransfer::writtenFile() const
{
    // Written by the worker before it posted `finished`, which the caller has received.
    return m_shared->written_;
}

void LiveDownloadTransfer::start()
{
    if (auto* worker = static_cast<Worker*>(m_worker.data()))
        QMetaObject::invokeMethod(worker, [worker] { worker->begin(); }, Qt::QueuedConnection);
}

void LiveDownloadTransfer::stopWorker(QObject* target)
{
    auto* worker = static_cast<Worker*>(target);
    QMetaObject::invokeMethod(worker, [worker] { worker->stop(Worker::Stop::cancel); }, Qt::QueuedConnection);
}

void LiveDownloadTransfer::cancel()
{
    m_shared->stopped = true;
    if (auto* worker = static_cast<Worker*>(m_worker.data()))
        QMetaObject::invokeMethod(worker, [worker] { worker->stop(Worker::Stop::cancel); }, Qt::QueuedConnection);
}

void LiveDownloadTransfer::cancelProducingResumeData(std::function<void(std::optional<QByteArray>)> done)
{
    {
        std::lock_guard guard(m_shared->pauseLock);
        if (!m_shared->workerEnded) {
            m_shared->pauseAnswers.push_back(std::move(done));
            done = nullptr;
        }
    }
    if (done) {
        // The transfer has already ended (what it delivered is on its way): nothing to keep.
        Worker::answerPause(m_shared, std::move(done), std::nullopt);
        return;
    }
    if (auto* worker = static_cast<Worker*>(m_worker.data()))
        QMetaObject::invokeMethod(worker, [worker] { worker->stop(Worker::Stop::pause); }, Qt::QueuedConnection);
}

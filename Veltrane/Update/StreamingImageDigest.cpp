#include "Update/StreamingImageDigest.h"

#include "Downloads/StreamingDigest.h"
#include "Support/Async/SerialQueue.h"

#include <QByteArray>
#include <QMutex>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>

namespace {

// A piece to hash: its bytes, or (when `bytes` is empty) `length` bytes of the backing file
// at `offset`.
struct Piece
{
    QByteArray bytes;
    qint64 offset = 0;
    qint64 length = 0;
};

constexpr qint64 fileReadSize = qint64(1024) * 1024;

} // namespace

struct StreamingImageDigest::State
{
    // Set when the stream gives up or its owner goes away: queued pieces are then skipped.
    std::atomic<bool> abandoned{false};
    std::atomic<bool> gaveUp{false};
    std::atomic<qint64> pendingBytes{0};
    // Pieces in the order they came; each job hashes whatever is there, so the order never
    // depends on the order in which the pool runs the jobs.
    QMutex mutex;
    std::deque<Piece> pieces;
    // Touched only under `hashing`.
    StreamingDigest digest{StreamingDigest::Algorithm::sha256};
    int backingDescriptor = -1;
    std::unique_ptr<char[]> readBuffer;

    // Held while hashing, so pieces are hashed one at a time in their order whichever worker
    // thread runs the job.
    QMutex hashing;

    ~State()
    {
        if (backingDescriptor >= 0)
            ::close(backingDescriptor);
    }

    void giveUp()
    {
        gaveUp = true;
        abandoned = true;
    }

    // Hashes `length` bytes of the backing file at `offset`; false when they cannot be read.
    bool hashFromFile(qint64 offset, qint64 length)
    {
        if (backingDescriptor < 0)
            return false;
        if (!readBuffer)
            readBuffer = std::make_unique<char[]>(size_t(fileReadSize));
        while (length > 0) {
            const ssize_t got =
                ::pread(backingDescriptor, readBuffer.get(), size_t(std::min(length, fileReadSize)), off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false; // the file is shorter than what was appended
            digest.update(readBuffer.get(), size_t(got));
            offset += got;
            length -= got;
        }
        return true;
    }

    void drain()
    {
        QMutexLocker hashingLock(&hashing);
        for (;;) {
            Piece piece;
            {
                QMutexLocker lock(&mutex);
                if (pieces.empty())
                    return;
                piece = std::move(pieces.front());
                pieces.pop_front();
            }
            if (abandoned)
                continue;
            if (piece.length == 0) {
                digest.update(piece.bytes.constData(), size_t(piece.bytes.size()));
                pendingBytes -= piece.bytes.size();
            } else if (!hashFromFile(piece.offset, piece.length)) {
                giveUp();
            }
        }
    }
};

StreamingImageDigest::StreamingImageDigest(qint64 maximumPendingBytes, int backingFile)
    : m_state(std::make_shared<State>()),
      m_queue(std::make_unique<Async::SerialQueue>(QStringLiteral("com.brenhold.veltrane.update-digest"))),
      m_maximumPendingBytes(maximumPendingBytes)
{
    if (backingFile >= 0)
        m_state->backingDescriptor = ::fcntl(backingFile, F_DUPFD_CLOEXEC, 0);
}

StreamingImageDigest::~StreamingImageDigest()
{
    m_state->abandoned = true;
    m_queue.reset(); // waits for the worker, whose remaining jobs now return at once
}

bool StreamingImageDigest::hasGivenUp() const
{
    return m_state->gaveUp;
}

void StreamingImageDigest::submitBatch()
{
    if (m_batch.isEmpty())
        return;
    Piece piece;
    piece.bytes = std::move(m_batch);
    m_batch = QByteArray();
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->pieces.push_back(std::move(piece));
    }
    m_queue->run([state = m_state] { state->drain(); });
}

void StreamingImageDigest::append(const char* data, qint64 size)
{
    if (size <= 0 || m_state->abandoned)
        return;
    const qint64 offset = m_appended;
    m_appended += size;
    if (m_state->pendingBytes + size <= m_maximumPendingBytes) {
        m_state->pendingBytes += size;
        if (m_batch.isEmpty())
            m_batch.reserve(std::max(batchBytes, size));
        m_batch.append(data, size);
        if (m_batch.size() >= batchBytes)
            submitBatch();
        return;
    }
    if (m_state->backingDescriptor < 0) {
        m_state->giveUp();
        return;
    }
    // The bytes copied before this range are hashed before it.
    submitBatch();
    Piece piece;
    piece.offset = offset;
    piece.length = size;
    {
        QMutexLocker lock(&m_state->mutex);
        // Neighbouring ranges of the file are read as one.
        if (!m_state->pieces.empty() && m_state->pieces.back().length > 0
            && m_state->pieces.back().offset + m_state->pieces.back().length == offset) {
            m_state->pieces.back().length += size;
            return; // the job queued for that range reads this one too
        }
        m_state->pieces.push_back(std::move(piece));
    }
    m_queue->run([state = m_state] { state->drain(); });
}

QFuture<std::optional<QString>> StreamingImageDigest::finish()
{
    if (!m_state->abandoned)
        submitBatch();
    return m_queue->run([state = m_state]() -> std::optional<QString> {
        state->drain();
        QMutexLocker hashingLock(&state->hashing);
        if (state->abandoned)
            return std::nullopt;
        return state->digest.finishHex();
    });
}

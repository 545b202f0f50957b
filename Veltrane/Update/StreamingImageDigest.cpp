#include "Update/StreamingImageDigest.h"

#include "Downloads/StreamingDigest.h"
#include "Support/Async/SerialQueue.h"

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <deque>

struct StreamingImageDigest::State
{
    // Set when the stream gives up or its owner goes away: queued pieces are then skipped.
    std::atomic<bool> abandoned{false};
    std::atomic<bool> gaveUp{false};
    std::atomic<qint64> pendingBytes{0};
    // Pieces in the order they came; each job hashes whatever is there, so the order never
    // depends on the order in which the pool runs the jobs.
    QMutex mutex;
    std::deque<QByteArray> pieces;
    // Touched only under `hashing`.
    StreamingDigest digest{StreamingDigest::Algorithm::sha256};

    // Held while hashing, so pieces are hashed one at a time in their order whichever worker
    // thread runs the job.
    QMutex hashing;

    void drain()
    {
        QMutexLocker hashingLock(&hashing);
        for (;;) {
            QByteArray piece;
            {
                QMutexLocker lock(&mutex);
                if (pieces.empty())
                    return;
                piece = std::move(pieces.front());
                pieces.pop_front();
            }
            if (!abandoned)
                digest.update(piece.constData(), size_t(piece.size()));
            pendingBytes -= piece.size();
        }
    }
};

StreamingImageDigest::StreamingImageDigest(qint64 maximumPendingBytes)
    : m_state(std::make_shared<State>()),
      m_queue(std::make_unique<Async::SerialQueue>(QStringLiteral("com.brenhold.veltrane.update-digest"))),
      m_maximumPendingBytes(maximumPendingBytes)
{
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

void StreamingImageDigest::append(const char* data, qint64 size)
{
    if (size <= 0 || m_state->abandoned)
        return;
    if (m_state->pendingBytes + size > m_maximumPendingBytes) {
        m_state->gaveUp = true;
        m_state->abandoned = true;
        return;
    }
    m_state->pendingBytes += size;
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->pieces.emplace_back(data, size);
    }
    m_queue->run([state = m_state] { state->drain(); });
}

QFuture<std::optional<QString>> StreamingImageDigest::finish()
{
    return m_queue->run([state = m_state]() -> std::optional<QString> {
        state->drain();
        QMutexLocker hashingLock(&state->hashing);
        if (state->abandoned)
            return std::nullopt;
        return state->digest.finishHex();
    });
}

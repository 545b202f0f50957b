/*
 * Hashes a byte stream on a second thread. Small pieces gather in m_pending, which belongs to the
 * calling thread, and blocks pass through push() into m_queue, from which hashLoop() takes them in
 * order. m_lock guards the queue, its byte count, the flags and the result; the one condition
 * variable m_changed announces new blocks, freed room, closing and the end. finishHex() hands over
 * the last piece, closes the queue and waits for m_done.
 */
#include "Downloads/BackgroundDigest.h"

#include "Downloads/StreamingDigest.h"

#include <algorithm>
#include <memory>

BackgroundDigest::BackgroundDigest(Algorithm algorithm)
{
    m_thread = std::thread([this, algorithm] { hashLoop(algorithm); });
}

BackgroundDigest::~BackgroundDigest()
{
    {
        std::lock_guard guard(m_lock);
        m_closing = true;
        // With the queue dropped, the join below waits for the block in hand at most, not for the
        // whole backlog.
        m_queue.clear();
        m_queued = 0;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundDigest::update(const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    if (size > 0 && m_pending.capacity() < blockSize)
        m_pending.reserve(blockSize);
    while (size > 0) {
        const size_t room = size_t(blockSize - m_pending.size());
        const size_t taken = std::min(room, size);
        m_pending.append(bytes, qsizetype(taken));
        bytes += taken;
        size -= taken;
        if (m_pending.size() >= blockSize) {
            push(std::move(m_pending));
            m_pending = QByteArray();
            if (size > 0)
                m_pending.reserve(blockSize);
        }
    }
}

void BackgroundDigest::update(QByteArray block)
{
    // Blocks under 64 KiB (1 MiB / 16) are gathered by copying, so that small reads do not each
    // become a queue entry.
    if (block.size() < blockSize / 16) {
        update(block.constData(), size_t(block.size()));
        return;
    }
    // The piece being gathered goes first, as it is: a digest takes pieces of any size, and
    // a block copied onto it would cost a copy of every byte from then on.
    if (!m_pending.isEmpty()) {
        push(std::move(m_pending));
        m_pending = QByteArray();
    }
    push(std::move(block));
}

void BackgroundDigest::push(QByteArray block)
{
    std::unique_lock guard(m_lock);
    // The block's own size is not counted here, so the queue can pass the limit by one block: with
    // 63 MiB queued, a 5 MiB block still goes in and makes 68.
    m_changed.wait(guard, [this] { return m_queued < queueLimit || m_done; });
    if (m_done)
        return;
    m_queued += block.size();
    m_queue.push_back(std::move(block));
    guard.unlock();
    m_changed.notify_all();
}

std::optional<QString> BackgroundDigest::finishHex()
{
    if (!m_pending.isEmpty()) {
        push(std::move(m_pending));
        m_pending = QByteArray();
    }
    std::unique_lock guard(m_lock);
    m_closing = true;
    m_changed.notify_all();
    m_changed.wait(guard, [this] { return m_done; });
    return m_result;
}

void BackgroundDigest::hashLoop(Algorithm algorithm)
{
    std::unique_ptr<StreamingDigest> digest;
    try {
        digest = std::make_unique<StreamingDigest>(algorithm);
    } catch (...) {
        // No digest: finishHex() answers none, and the bytes given are dropped.
    }
    std::unique_lock guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [this] { return !m_queue.empty() || m_closing; });
        // Closing does not end the loop while blocks are left; they are hashed first.
        if (m_queue.empty())
            break;
        QByteArray block = std::move(m_queue.front());
        m_queue.pop_front();
        guard.unlock();
        if (digest) {
            try {
                digest->update(block.constData(), size_t(block.size()));
            } catch (...) {
                // The loop goes on taking blocks without hashing them, so push() still finds room,
                // and m_result stays empty.
                digest.reset();
            }
        }
        guard.lock();
        // Subtracted only after hashing, so the limit also covers the block in hand.
        m_queued -= block.size();
        m_changed.notify_all();
    }
    if (digest) {
        try {
            m_result = digest->finishHex();
        } catch (...) {
            m_result.reset();
        }
    }
    m_done = true;
    guard.unlock();
    m_changed.notify_all();
}

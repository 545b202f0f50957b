#pragma once

#include "Downloads/FirmwareIntegrityExpectation.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

// A streaming digest computed on a thread of its own, so the thread that receives and writes
// the bytes does not wait for the hash: update() copies the bytes into a queue (gathered into
// blocks of `blockSize`) and returns; a queue holding `queueLimit` bytes makes it wait for
// the hashing thread to catch up, so memory stays bounded when the network outruns the hash.
// One object per stream, used from one thread; destroying it stops the hashing thread.
class BackgroundDigest
{
public:
    using Algorithm = FirmwareIntegrityExpectation::Digest::Algorithm;

    static constexpr qsizetype blockSize = 1024 * 1024;
    static constexpr qsizetype queueLimit = 64 * 1024 * 1024;

    explicit BackgroundDigest(Algorithm algorithm);
    ~BackgroundDigest();
    BackgroundDigest(const BackgroundDigest&) = delete;
    BackgroundDigest& operator=(const BackgroundDigest&) = delete;

    void update(const void* data, size_t size);
    // The same for bytes held in a block, which is queued as it is (shared, not copied)
    // when no smaller piece is being gathered.
    void update(QByteArray block);
    // Waits for every byte given so far, then the digest as lower-case hexadecimal text;
    // none when the digest library failed. The stream is over after this.
    std::optional<QString> finishHex();

private:
    void hashLoop(Algorithm algorithm);
    void push(QByteArray block);

    QByteArray m_pending; // the block being gathered (caller's thread)
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    qsizetype m_queued = 0;
    bool m_closing = false;
    bool m_done = false;
    std::optional<QString> m_result;
    std::thread m_thread;
};

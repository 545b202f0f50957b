#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace Async {
class SerialQueue;
}

// The SHA-256 of an update image computed while it downloads, on a worker thread of its
// own, so that the digest is ready when the last byte is written instead of costing a
// second pass over the file. Each appended piece is copied and hashed in order. Should the
// worker fall behind by more than `maximumPendingBytes`, the stream gives up (memory stays
// bounded) and finish() answers none: the caller then hashes the file instead.
// append() and finish() are called from one thread; the object may be destroyed at any
// time (pending pieces are dropped, not hashed).
class StreamingImageDigest
{
public:
    static constexpr qint64 defaultMaximumPendingBytes = qint64(64) * 1024 * 1024;

    explicit StreamingImageDigest(qint64 maximumPendingBytes = defaultMaximumPendingBytes);
    ~StreamingImageDigest();
    StreamingImageDigest(const StreamingImageDigest&) = delete;
    StreamingImageDigest& operator=(const StreamingImageDigest&) = delete;

    void append(const char* data, qint64 size);

    // The digest of everything appended, as 64 lower-case hexadecimal digits, or none when
    // the stream gave up. Call once, after the last append().
    QFuture<std::optional<QString>> finish();

    // True once the stream gave up.
    bool hasGivenUp() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<Async::SerialQueue> m_queue;
    qint64 m_maximumPendingBytes;
};

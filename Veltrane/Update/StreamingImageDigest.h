#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace Async {
class SerialQueue;
}

// The SHA-256 of an update image computed while it downloads, on a worker thread of its
// own, so that the digest is ready when the last byte is written instead of costing a
// second pass over the file. Appended pieces are copied into batches of `batchBytes`, each
// handed to the worker whole (so small pieces cost no hand-off each), and hashed in order.
// finish() hands over the last, partial batch. Should the
// worker fall behind by more than `maximumPendingBytes` (memory stays bounded), further
// pieces are not copied: with a `backingFile` (an open descriptor of the file every
// appended byte was written to, from its start, before append() is called; the stream reads
// through a duplicate of it) the worker reads them back from the file; without one, or when
// that read fails, the stream gives up and finish() answers none, and the caller then
// hashes the file instead.
// append() and finish() are called from one thread; the object may be destroyed at any
// time (pending pieces are dropped, not hashed).
class StreamingImageDigest
{
public:
    static constexpr qint64 defaultMaximumPendingBytes = qint64(64) * 1024 * 1024;
    static constexpr qint64 batchBytes = qint64(1024) * 1024;

    explicit StreamingImageDigest(qint64 maximumPendingBytes = defaultMaximumPendingBytes, int backingFile = -1);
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
    // Hands the batch being filled to the worker.
    void submitBatch();

    std::shared_ptr<State> m_state;
    std::unique_ptr<Async::SerialQueue> m_queue;
    qint64 m_maximumPendingBytes;
    qint64 m_appended = 0;
    QByteArray m_batch; // copied pieces not yet handed over
};

#pragma once

#include "Support/Json/JsonArraySplitter.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonTreeAssembly.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QException>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Json {

// Reads one JSON document while its bytes arrive, so that parsing and decoding overlap the
// transfer rather than follow it. The elements of one array (`predecoding`'s) are cut into
// batches as they come (JsonArraySplitter), and each batch is parsed and decoded on a pool
// thread at once; the rest of the document (the envelope) is parsed at the end and the
// pieces are put together into the tree the whole text makes (JsonTreeAssembly), the
// decoded list kept with its array (ArrayPredecoding).
//
// - append() and finish() are called from one thread at a time (the one the bytes arrive
//   on). They cut the bytes into batches where they arrive (a scan about as quick as a
//   copy, and no thread to wake for it); parsing and decoding run on pool threads. Each
//   batch, once parsed, is joined to the tree and the list of those before it, in order,
//   by whichever thread finds it next in line, so that little is left to join after the
//   last byte. Keep the stream in a shared_ptr: from finish() on it keeps itself until its
//   end has run.
// - finish() parses the batches no pool thread has started yet itself, then hands the
//   reader of the whole document to `decode`: in finish() when every batch is in by then
//   (the list is decoded already), else on the thread that joins the last batch, and on a
//   pool thread when the text is read whole; the result (or its exception, wrapped as
//   QtConcurrent does; Async::await unwraps it) comes back in the future. A text that is
//   not cut (no `predecoding`, or a small announced size) is read and decoded at once in
//   finish(), on the calling thread.
// - The result is what JsonReader::parse(the whole text) gives: a text the pieces do not
//   make a tree of (not cut, an error, a non-ASCII piece that needs checking, …) is read
//   whole by parse(). Without `predecoding` the whole text is read at the end.
// - A stream dropped without finish() (the transfer failed) stops its batches that have
//   not started.
class JsonDocumentStream : public std::enable_shared_from_this<JsonDocumentStream>
{
public:
    // Bytes of the watched array per batch: enough that a batch's own costs do not count,
    // few enough that the last one, parsed after the last byte, is quick.
    static constexpr qsizetype batchBytes = 64 * 1024;

    // `batchSize`: the bytes per batch (batchBytes; smaller ones only to test the cutting).
    explicit JsonDocumentStream(std::optional<ArrayPredecoding> predecoding = std::nullopt,
                                qsizetype batchSize = batchBytes);
    ~JsonDocumentStream();
    JsonDocumentStream(const JsonDocumentStream&) = delete;
    JsonDocumentStream& operator=(const JsonDocumentStream&) = delete;

    // The size the sender announced (before the first append()): room is reserved, and a
    // text of a few batches is read whole at the end.
    void setExpectedSize(qint64 size);
    void append(QByteArrayView bytes);
    // The same, keeping the block rather than a copy.
    void append(QByteArray&& bytes);

    template<class T>
    QFuture<T> finish(std::function<T(const JsonReader&)> decode)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        finishWith([this, promise, decode = std::move(decode)] {
            try {
                promise->addResult(decode(reader()));
            } catch (const QException& exception) {
                promise->setException(exception);
            } catch (...) {
                promise->setException(QUnhandledException(std::current_exception()));
            }
            promise->finish();
        });
        return future;
    }

    // The batches' threads: a few, since they run beside the transfers they overlap. No job
    // waits for another, so a full pool cannot stall. On Linux they run as batch work
    // (SCHED_BATCH), so that waking one never takes the receiving thread's processor.
    static QThreadPool& pool();

private:
    struct Batch;
    struct Shared;

    void finishWith(std::function<void()> job);
    void handOut(QByteArray text, qsizetype first);
    // Joins the batches parsed so far, in order, and runs the end when it is due. Called by
    // each batch's thread once its batch is done.
    void join();
    // Joins batches in order while the next one is done, and takes the end when it is due
    // (m_joinLock held).
    std::function<void()> joinReady();
    void take(Batch& batch);
    // The reader of the whole document (on the thread that runs the end).
    JsonReader reader();
    std::shared_ptr<JsonTree> assembled();

    // The receiving thread's own (the thread running the end reads them once all came).
    std::shared_ptr<Shared> m_shared; // with the batch jobs, which may outlive the stream
    std::optional<JsonArraySplitter> m_splitter;
    std::vector<QByteArray> m_pieces; // the whole text, for parse() when the pieces fail
    qint64 m_size = 0;
    qint64 m_expectedSize = -1;
    qsizetype m_batchSize;
    bool m_cut = false;       // set by finish(): the pieces make the document's tree
    std::mutex m_batchesLock; // the list, which the batch threads read
    std::vector<std::shared_ptr<Batch>> m_batches;

    // The join of the batches, in order: one thread at a time.
    std::mutex m_joinLock;
    size_t m_joined = 0;
    std::optional<size_t> m_total; // batches in all, known at finish()
    std::function<void()> m_end;   // set by finish(), taken by the thread that runs it
    // The stream itself from finish() until its end is taken, so that a caller may let go
    // of it: the batch jobs hold it only weakly.
    std::shared_ptr<JsonDocumentStream> m_self;
    JsonTreeAssembly m_assembly;
    bool m_assemblyFailed = false;
    std::unique_ptr<ArrayPredecoding::Collector> m_decoded; // the elements joined so far
    qsizetype m_decodedCount = 0;
    qint64 m_decodedBytes = 0; // of their batches' texts
    bool m_decodedReserved = false;
    bool m_decodedFailed = false;
};

} // namespace Json

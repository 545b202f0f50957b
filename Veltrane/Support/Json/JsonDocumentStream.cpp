#include "Support/Json/JsonDocumentStream.h"

#include <QThread>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

namespace Json {

namespace {

// The batches' threads do bulk work handed out by a thread that is receiving a transfer
// (the main thread, in the app), a batch at a time. On Linux they run as batch work
// (SCHED_BATCH): the same fair share of the processor, but a batch thread that wakes does
// not preempt the thread running where it lands. Otherwise a scheduler that places a woken
// thread beside its waker (as virtual machines' schedulers that pack threads onto few
// processors do) takes the processor from the receiving thread until the batch is parsed,
// and the transfer waits for it. Once per thread; a refusal leaves the thread as it was.
void runAsBatchWork()
{
#ifdef Q_OS_LINUX
    thread_local bool done = false;
    if (done)
        return;
    done = true;
    const sched_param none{};
    sched_setscheduler(0, SCHED_BATCH, &none);
#endif
}

} // namespace

// What the batch jobs share.
struct JsonDocumentStream::Shared
{
    QString member; // the watched array's; empty for the root array
    std::function<std::unique_ptr<ArrayPredecoding::Collector>()> collector;
    int depthLimit = JsonTree::maximumDepth; // of a batch
};

// One batch of the watched array's elements, parsed and decoded on a pool thread unless the
// stream was dropped before it started.
struct JsonDocumentStream::Batch
{
    QByteArray text;
    qsizetype bytes = 0; // of the text
    qsizetype first = 0;
    std::atomic<bool> claimed{false};
    std::atomic<bool> over{false}; // `tree` and `decoded` are written
    // Written by the claiming thread before `over`.
    std::shared_ptr<const JsonTree> tree;
    std::unique_ptr<ArrayPredecoding::Collector> decoded; // none when an element failed

    void run(const Shared& shared)
    {
        tree = JsonTree::build(std::move(text), shared.depthLimit);
        text = QByteArray();
        if (tree) {
            std::unique_ptr<ArrayPredecoding::Collector> collector = shared.collector();
            collector->reserve(tree->root().size);
            try {
                JsonReader::forEachElement(tree, shared.member, first,
                                           [&collector](const JsonReader& element) { collector->add(element); });
                decoded = std::move(collector);
            } catch (...) {
                // array() decodes the array again and raises the error at its place.
            }
        }
        over.store(true);
    }
};

QThreadPool& JsonDocumentStream::pool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("com.brenhold.veltrane.json-stream"));
        // A few threads, since the jobs run beside the transfers they overlap.
        made->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 2, 8));
        return made;
    }();
    return *pool;
}

JsonDocumentStream::JsonDocumentStream(std::optional<ArrayPredecoding> predecoding, qsizetype batchSize)
    : m_batchSize(std::max<qsizetype>(1, batchSize))
{
    if (!predecoding)
        return;
    m_shared = std::make_shared<Shared>();
    m_shared->member = QString::fromUtf8(predecoding->m_member);
    m_shared->collector = predecoding->m_collector;
    // The elements sit a level deeper in the document than in their batch when the array
    // is a member.
    m_shared->depthLimit = JsonTree::maximumDepth - (predecoding->m_member.isEmpty() ? 0 : 1);
    m_splitter.emplace(predecoding->m_member, m_batchSize,
                       [this](QByteArray text, qsizetype first, qsizetype) { handOut(std::move(text), first); });
}

JsonDocumentStream::~JsonDocumentStream()
{
    for (const auto& batch : m_batches)
        batch->claimed.exchange(true); // not started yet: need not run
}

void JsonDocumentStream::setExpectedSize(qint64 size)
{
    m_expectedSize = size;
    // A text of a few batches gains nothing from being cut: it is read whole at the end.
    if (size >= 0 && size < 4 * m_batchSize)
        m_splitter.reset();
    else if (m_splitter)
        m_splitter->setExpectedSize(size);
}

void JsonDocumentStream::append(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        append(QByteArray(bytes.data(), bytes.size()));
}

void JsonDocumentStream::append(QByteArray&& bytes)
{
    if (bytes.isEmpty())
        return;
    m_size += bytes.size();
    // An uncut text waits for the end.
    if (m_splitter)
        m_splitter->append(bytes);
    m_pieces.push_back(std::move(bytes));
}

void JsonDocumentStream::finishWith(std::function<void()> job)
{
    if (!m_splitter) {
        // Nothing ran before: the whole text is read here, at once, saving the pool's hops
        // for a text that is small or not cut.
        job();
        return;
    }
    m_splitter->finish(); // the last batches go out
    m_cut = m_splitter->isCut() && m_size < std::numeric_limits<qint32>::max();
    std::vector<std::shared_ptr<Batch>> batches;
    {
        const std::lock_guard lock(m_batchesLock);
        batches = m_batches;
    }
    // The batches no pool thread has started yet are parsed here, while this thread is
    // awake anyway, rather than left to threads that take a while to wake (a text read
    // whole needs none of them).
    for (const auto& batch : batches) {
        if (!batch->claimed.exchange(true) && m_cut)
            batch->run(*m_shared);
    }
    std::function<void()> end;
    bool inPieces = false;
    {
        const std::lock_guard lock(m_joinLock);
        m_end = std::move(job);
        m_self = shared_from_this();
        // A text read whole does not wait for its batches.
        m_total = m_cut ? batches.size() : m_joined;
        end = joinReady();
        inPieces = m_cut && !m_assemblyFailed && !m_decodedFailed;
    }
    if (!end)
        return; // the thread that joins the last batch runs the end
    // Everything is in. A document put together from its pieces, its list decoded, is
    // quick to finish here; one read or decoded again whole is left to the pool.
    if (inPieces)
        end();
    else
        pool().start([self = shared_from_this(), end = std::move(end)] {
            runAsBatchWork();
            end();
        });
}

void JsonDocumentStream::handOut(QByteArray text, qsizetype first)
{
    auto batch = std::make_shared<Batch>();
    batch->bytes = text.size();
    batch->text = std::move(text);
    batch->first = first;
    {
        const std::lock_guard lock(m_batchesLock);
        m_batches.push_back(batch);
    }
    pool().start([batch, shared = m_shared, stream = weak_from_this()] {
        runAsBatchWork();
        if (batch->claimed.exchange(true))
            return;
        batch->run(*shared);
        if (const std::shared_ptr<JsonDocumentStream> alive = stream.lock())
            alive->join();
    });
}

void JsonDocumentStream::join()
{
    std::function<void()> end;
    {
        const std::lock_guard lock(m_joinLock);
        end = joinReady();
    }
    if (end)
        end();
}

std::function<void()> JsonDocumentStream::joinReady()
{
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            const std::lock_guard lock(m_batchesLock);
            if (m_joined < m_batches.size())
                batch = m_batches[m_joined];
        }
        if (!batch || !batch->over.load())
            break;
        take(*batch);
        ++m_joined;
    }
    // Due once finish() has said how many there are and they are all in.
    if (!m_end || !m_total || m_joined < *m_total)
        return nullptr;
    m_self.reset(); // the caller holds the stream while the end runs
    return std::exchange(m_end, nullptr);
}

void JsonDocumentStream::take(Batch& batch)
{
    if (!batch.tree || !m_assembly.append(batch.tree))
        m_assemblyFailed = true;
    if (!batch.decoded) {
        m_decodedFailed = true;
        m_decoded.reset();
    } else if (!m_decodedFailed) {
        const auto count = qsizetype(batch.tree->root().size);
        if (!m_decoded) {
            m_decoded = std::move(batch.decoded);
        } else {
            // Room for the whole array once its elements per byte are known, so that the
            // list is not moved again as it grows (a margin for elements of other sizes; an
            // announced size far beyond what came grows the list no more than 64-fold).
            if (!m_decodedReserved && m_expectedSize > m_decodedBytes + batch.bytes) {
                m_decodedReserved = true;
                const double perByte = double(m_decodedCount + count) / double(m_decodedBytes + batch.bytes);
                const double estimate = perByte * double(m_expectedSize) * 1.05 + 1;
                m_decoded->reserve(qsizetype(std::min(estimate, 64.0 * double(m_decodedCount + count))));
            }
            m_decoded->append(std::move(*batch.decoded));
        }
        m_decodedCount += count;
        m_decodedBytes += batch.bytes;
    }
    batch.tree.reset();
    batch.decoded.reset();
}

JsonReader JsonDocumentStream::reader()
{
    if (m_cut) {
        std::shared_ptr<JsonTree> tree;
        {
            const std::lock_guard lock(m_joinLock);
            tree = assembled();
        }
        if (tree)
            return JsonReader::rootOf(std::move(tree));
    }
    // Not cut, or a piece did not parse: the whole text, as ever (with Qt's own error).
    QByteArray text;
    text.reserve(m_size);
    for (const QByteArray& piece : m_pieces)
        text.append(piece);
    return JsonReader::parse(text);
}

std::shared_ptr<JsonTree> JsonDocumentStream::assembled()
{
    if (m_assemblyFailed)
        return nullptr;
    const std::shared_ptr<const JsonTree> envelope = JsonTree::build(m_splitter->envelope());
    if (!envelope)
        return nullptr;
    // The array: the root itself, or the root object's member at the splitter's position.
    const JsonTree::Node& root = envelope->root();
    const JsonTree::Node* array = &root;
    if (m_splitter->memberPosition() >= 0) {
        if (root.type != JsonTree::Type::object || quint32(m_splitter->memberPosition()) >= root.size)
            return nullptr;
        array = &envelope->memberAt(root, quint32(m_splitter->memberPosition()));
    }
    if (array->type != JsonTree::Type::array || array->size != 0)
        return nullptr;
    const quint32 index = envelope->indexOf(*array);
    std::shared_ptr<JsonTree> tree = m_assembly.finish(*envelope, index);
    if (tree && !m_decodedFailed && m_decoded)
        tree->attach(index, m_decoded->finish());
    return tree;
}

} // namespace Json

/*
 * Chooses the partial file a new transfer writes, then gives the transfer a thread. The choice
 * runs in a fixed order: the file named by the resume data, then the fullest one recorded in the
 * destination for the same address, then a new one. The chosen name goes into the busy set shared
 * with the workers, which keeps later choices and sweeps away from it. Threads and workers stay in
 * the runner list until a later call or the destructor finds them finished and deletes them.
 */
#include "Downloads/LiveDownloadTransport.h"

#include "Downloads/DownloadResumeRecord.h"
#include "Downloads/LiveDownloadTransfer.h"

#include <QDir>
#include <QMap>
#include <QSet>
#include <QThread>

#include <unistd.h>

LiveDownloadTransport::LiveDownloadTransport() : LiveDownloadTransport(Options{}) {}

LiveDownloadTransport::LiveDownloadTransport(Options options)
    : m_options(std::move(options)), m_busy(std::make_shared<BusyPartials>())
{
}

LiveDownloadTransport::~LiveDownloadTransport()
{
    // Ask every thread to stop; a worker that ends its request quits its own thread. None of
    // them waits for the main thread, so waiting here cannot deadlock.
    for (Runner& runner : m_runners) {
        if (runner.thread->isFinished())
            continue;
        LiveDownloadTransfer::stopWorker(runner.worker);
    }
    // Waiting starts only after every worker was asked to stop, so the transfers wind down side by
    // side and not one after the other.
    for (Runner& runner : m_runners) {
        runner.thread->wait();
        // The worker lives on the thread just waited for, so nothing can still be running in it
        // here.
        delete runner.worker;
    }
}

void LiveDownloadTransport::prune()
{
    for (auto it = m_runners.begin(); it != m_runners.end();) {
        if (it->thread->isFinished()) {
            // isFinished can turn true shortly before the system thread has ended; wait covers
            // that gap before erase destroys the QThread.
            it->thread->wait();
            delete it->worker;
            it = m_runners.erase(it);
        } else {
            ++it;
        }
    }
}

int LiveDownloadTransport::runningThreadCount()
{
    // Ended threads are dropped first; one that ends after this still counts until the next call.
    prune();
    return int(m_runners.size());
}

std::shared_ptr<DownloadTransfer> LiveDownloadTransport::makeTransfer(const QUrl& source,
                                                                      const std::optional<QByteArray>& resumeData,
                                                                      DownloadTransferCallbacks callbacks)
{
    return makeTransferInto({}, source, resumeData, std::move(callbacks));
}

std::shared_ptr<DownloadTransfer> LiveDownloadTransport::makeTransferInto(const DownloadTarget& target,
                                                                          const QUrl& source,
                                                                          const std::optional<QByteArray>& resumeData,
                                                                          DownloadTransferCallbacks callbacks)
{
    // No timer clears ended transfers; each new transfer does it here.
    prune();
    const TransferFolder own = m_options.folder;
    const TransferFolder destination = target.folder.isEmpty() ? own : TransferFolder(target.folder);
    // Resume data is continued where its partial file is, when that is one of the two
    // folders this transfer may use; anything else starts over.
    std::optional<LiveDownloadTransfer::Start> opened;
    std::optional<TransferFolder> folder;
    if (const std::optional<DownloadResumeRecord> record =
            resumeData ? DownloadResumeRecord::decode(*resumeData) : std::nullopt) {
        // A record without a folder means the transfer folder. Folders are compared as text, so
        // the path is cleaned first: "/data/fw/" becomes "/data/fw".
        const QString recorded = record->folder.isEmpty() ? own.path() : QDir::cleanPath(record->folder);
        for (const TransferFolder& candidate : {destination, own}) {
            if (candidate.path() != recorded)
                continue;
            // A file that is busy or cannot be opened leaves `opened` empty, and the search goes
            // on.
            if ((opened = openRecord(candidate, *record))) {
                folder = candidate;
                break;
            }
        }
        // A folder that is no longer the destination (the download folder was changed since
        // the transfer stopped): the partial file is continued where it is, and the commit
        // copies the finished file into the destination. Only a folder that still holds the
        // record our transfer wrote beside the partial file is taken.
        if (!opened && recorded != destination.path() && recorded != own.path()
            && holdsOwnRecord(TransferFolder(recorded), *record)) {
            const TransferFolder earlier(recorded);
            if ((opened = openRecord(earlier, *record)))
                folder = earlier;
        }
    }
    // Reached when resume data is absent or unusable. Only this path compares the recorded address
    // with `source`; a start opened from resume data keeps the addresses of its record.
    if (!opened && (opened = adoptRecorded(destination, source)))
        folder = destination;
    LiveDownloadTransfer::Start start = opened ? std::move(*opened) : LiveDownloadTransfer::Start{};
    // With nothing to continue, the start is reset to offset 0 without a validator. From here on
    // `folder` has a value on every path, which the dereference below needs.
    if (!start.partial.file) {
        start = {};
        start.originalURL = source;
        start.partial = destination.createPartial();
        folder = destination;
    }
    // Set after the reset above, which would otherwise clear it.
    start.digest = target.digest;
    // Marked before the thread starts and before `start` is moved from. The busy check in
    // openRecord and this add are separate steps, which is enough because transfers are made on
    // one thread.
    m_busy->add(start.partial.name);

    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("download-transfer"));
    const LiveDownloadTransfer::Settings settings{
        m_options.hosts, m_options.tls, m_options.idleLimit, m_options.resourceLimit, m_options.checkpointInterval,
        m_busy};
    auto transfer = std::make_shared<LiveDownloadTransfer>(m_nextIdentifier++, *folder, std::move(start), settings,
                                                           std::move(callbacks), thread.get());
    thread->start();
    // The runner takes over the thread only now, after the transfer was given the plain pointer to
    // it.
    m_runners.push_back({std::move(thread), transfer->worker()});
    return transfer;
}

void LiveDownloadTransport::discardResumeData(const QByteArray& resumeData)
{
    const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::decode(resumeData);
    // A record that names another folder leaves the disk untouched, even if a file of the same
    // name lies in the transfer folder.
    if (record && (record->folder.isEmpty() || QDir::cleanPath(record->folder) == m_options.folder.path()))
        m_options.folder.remove(record->partialName);
}

int LiveDownloadTransport::discardUnreferencedResumeData(const QList<QByteArray>& kept)
{
    // Names are collected whatever folder their record gives; a name from elsewhere can at worst
    // spare a file here.
    QSet<QString> names;
    for (const QByteArray& data : kept) {
        if (const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::decode(data))
            names.insert(record->partialName);
    }
    return m_options.folder.removeUnreferenced(names, m_busy->names());
}

// Turns a record into a start, or nothing when the file is busy or cannot be opened. The offset is
// the smaller of the two sizes: a record of 5000 bytes and a file of 5200 continue at 5000, while
// a file of only 4000 continues at 4000.
std::optional<LiveDownloadTransfer::Start> LiveDownloadTransport::openRecord(const TransferFolder& folder,
                                                                             const DownloadResumeRecord& record)
{
    if (m_busy->contains(record.partialName))
        return std::nullopt;
    std::optional<TransferFolder::Partial> partial = folder.openPartial(record.partialName);
    if (!partial)
        return std::nullopt;
    LiveDownloadTransfer::Start start;
    start.originalURL = record.originalURL;
    start.currentURL = record.currentURL;
    // Only what both the record and the file hold is trusted to be the start.
    start.offset = std::min(record.bytesOnDisk, partial->size);
    start.validator = record.validator;
    start.partial = std::move(*partial);
    return start;
}

// With records of 10 MB and 40 MB for the address, the 40 MB one is opened; on equal sizes the
// first in name order stays. If the best cannot be opened the result is empty, and the next best
// is not tried.
std::optional<LiveDownloadTransfer::Start> LiveDownloadTransport::adoptRecorded(const TransferFolder& folder,
                                                                                const QUrl& source)
{
    std::optional<DownloadResumeRecord> best;
    const QMap<QString, QByteArray> records = folder.records();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::decode(it.value());
        // A record counts only for the file it lies beside, so its own name must match the key it
        // was found under.
        if (!record || record->partialName != it.key() || record->originalURL != source
            || m_busy->contains(record->partialName))
            continue;
        if (!best || record->bytesOnDisk > best->bytesOnDisk)
            best = record;
    }
    if (!best)
        return std::nullopt;
    return openRecord(folder, *best);
}

bool LiveDownloadTransport::holdsOwnRecord(const TransferFolder& folder, const DownloadResumeRecord& record)
{
    // The folder may come straight from a record, so a relative path, which would depend on the
    // working directory, is refused before the disk is read.
    if (!QDir::isAbsolutePath(folder.path()) || !TransferFolder::isPartialName(record.partialName))
        return false;
    const std::optional<DownloadResumeRecord> beside =
        DownloadResumeRecord::decode(folder.records().value(record.partialName));
    // Byte count and validator are not compared, because the record on disk is rewritten as the
    // transfer advances and may be newer than the one passed in.
    return beside && beside->partialName == record.partialName && beside->originalURL == record.originalURL;
}

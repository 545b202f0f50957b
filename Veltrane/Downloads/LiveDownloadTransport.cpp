#include "Downloads/LiveDownloadTransport.h"

#include "Downloads/DownloadResumeRecord.h"
#include "Downloads/LiveDownloadTransfer.h"

#include <QSet>
#include <QThread>

#include <unistd.h>

LiveDownloadTransport::LiveDownloadTransport() : LiveDownloadTransport(Options{}) {}

LiveDownloadTransport::LiveDownloadTransport(Options options) : m_options(std::move(options)) {}

LiveDownloadTransport::~LiveDownloadTransport()
{
    // Ask every thread to stop; a worker that ends its request quits its own thread. None of
    // them waits for the main thread, so waiting here cannot deadlock.
    for (Runner& runner : m_runners) {
        if (runner.thread->isFinished())
            continue;
        LiveDownloadTransfer::stopWorker(runner.worker);
    }
    for (Runner& runner : m_runners) {
        runner.thread->wait();
        delete runner.worker;
    }
}

void LiveDownloadTransport::prune()
{
    for (auto it = m_runners.begin(); it != m_runners.end();) {
        if (it->thread->isFinished()) {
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
    prune();
    return int(m_runners.size());
}

std::shared_ptr<DownloadTransfer> LiveDownloadTransport::makeTransfer(const QUrl& source,
                                                                      const std::optional<QByteArray>& resumeData,
                                                                      DownloadTransferCallbacks callbacks)
{
    prune();
    LiveDownloadTransfer::Start start;
    if (resumeData) {
        if (const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::decode(*resumeData)) {
            if (std::optional<TransferFolder::Partial> partial = m_options.folder.openPartial(record->partialName)) {
                start.originalURL = record->originalURL;
                start.currentURL = record->currentURL;
                // Only what both the record and the file hold is trusted to be the start.
                start.offset = std::min(record->bytesOnDisk, partial->size);
                start.validator = record->validator;
                start.partial = std::move(*partial);
            }
        }
    }
    if (!start.partial.file) {
        start = {};
        start.originalURL = source;
        start.partial = m_options.folder.createPartial();
    }

    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("download-transfer"));
    const LiveDownloadTransfer::Settings settings{m_options.hosts, m_options.tls, m_options.idleLimit,
                                                  m_options.resourceLimit};
    auto transfer = std::make_shared<LiveDownloadTransfer>(m_nextIdentifier++, m_options.folder, std::move(start),
                                                           settings, std::move(callbacks), thread.get());
    thread->start();
    m_runners.push_back({std::move(thread), transfer->worker()});
    return transfer;
}

void LiveDownloadTransport::discardResumeData(const QByteArray& resumeData)
{
    if (const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::decode(resumeData))
        m_options.folder.remove(record->partialName);
}

int LiveDownloadTransport::discardUnreferencedResumeData(const QList<QByteArray>& kept)
{
    QSet<QString> names;
    for (const QByteArray& data : kept) {
        if (const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::decode(data))
            names.insert(record->partialName);
    }
    return m_options.folder.removeUnreferenced(names);
}

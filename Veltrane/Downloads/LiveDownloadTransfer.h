#pragma once

#include "Downloads/DownloadTransport.h"
#include "Downloads/TransferFolder.h"
#include "Net/TrustedHosts.h"

#include <QPointer>
#include <QSet>
#include <QSslConfiguration>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

// The partial files that transfers of one transport are writing, so that no second transfer
// continues one and no sweep removes one. Any thread.
struct BusyPartials
{
    void add(const QString& name)
    {
        std::lock_guard guard(lock);
        held.insert(name);
    }
    void remove(const QString& name)
    {
        std::lock_guard guard(lock);
        held.remove(name);
    }
    bool contains(const QString& name) const
    {
        std::lock_guard guard(lock);
        return held.contains(name);
    }
    QSet<QString> names() const
    {
        std::lock_guard guard(lock);
        return held;
    }

private:
    mutable std::mutex lock;
    QSet<QString> held;
};

// One HTTPS transfer of the live transport. It runs on a thread of its own with a network
// manager of its own (a CurlAccessManager, whose libcurl thread receives), streams the body
// straight into its partial file in its folder (never holding more than the bytes libcurl
// keeps waiting for this thread in memory), and posts its callbacks to the main thread. A transfer that continues a partial file asks for
// "Range: bytes=N-" with "If-Range" carrying the validator of the answer that wrote it; a
// 200 answer, or a 206 whose Content-Range does not start at N, starts the file over from
// zero. Redirects are followed only as GETs to trusted firmware hosts; a refused one ends
// the transfer with its own 3xx answer.
//
// Every few seconds while bytes arrive, and once more when the transfer fails, what it
// takes to continue the partial file (a DownloadResumeRecord) is written durably beside it and handed to the checkpoint callback, so a retry, or the next process
// after a crash, continues it. The partial file stays while the transfer object lives, and
// after it only when resume data naming it was handed out (and not followed by the file's
// delivery). Nothing on the main thread ever waits for the transfer's
// thread; the thread quits by itself once its request has ended.
class LiveDownloadTransfer : public DownloadTransfer
{
public:
    struct Settings
    {
        TrustedHosts hosts;
        std::optional<QSslConfiguration> tls;
        std::chrono::milliseconds idleLimit;
        std::chrono::milliseconds resourceLimit;
        std::chrono::milliseconds checkpointInterval{std::chrono::seconds(3)};
        // Told when the partial file is let go; may be null.
        std::shared_ptr<BusyPartials> busy;
    };

    // Where the transfer starts: a fresh partial file (offset 0), or a partial file opened
    // from resume data with its addresses and validator.
    struct Start
    {
        QUrl originalURL;
        QUrl currentURL;
        TransferFolder::Partial partial;
        qint64 offset = 0;
        QByteArray validator;
        // Hashed while written (the bytes already in a continued file are read once first).
        std::optional<FirmwareIntegrityExpectation::Digest::Algorithm> digest;
    };

    class Worker;

    // `thread` is running and outlives the transfer (the transport owns it).
    LiveDownloadTransfer(qint64 identifier, TransferFolder folder, Start start, Settings settings,
                         DownloadTransferCallbacks callbacks, QThread* thread);
    ~LiveDownloadTransfer() override;

    qint64 identifier() const override;
    QUrl originalURL() const override;
    QUrl currentURL() const override;
    void start() override;
    void cancel() override;
    void cancelProducingResumeData(std::function<void(std::optional<QByteArray>)> done) override;
    std::optional<WrittenFile> writtenFile() const override;

    // The worker living on the transfer's thread; the transport deletes it with the thread.
    QObject* worker() const;
    // Asks a worker to stop as if its transfer were cancelled (from any thread).
    static void stopWorker(QObject* worker);

    struct Shared;

private:
    qint64 m_identifier;
    std::shared_ptr<Shared> m_shared;
    QPointer<QObject> m_worker;
};

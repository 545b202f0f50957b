#pragma once

#include "Downloads/DownloadResumeRecord.h"
#include "Downloads/DownloadTransport.h"
#include "Downloads/LiveDownloadTransfer.h"
#include "Downloads/TransferFolder.h"
#include "Net/TrustedHosts.h"

#include <QSslConfiguration>

#include <chrono>
#include <list>
#include <memory>
#include <optional>

class QObject;
class QThread;

// The download transport of the application: every transfer is a LiveDownloadTransfer on a
// thread of its own, writing to a partial file in the destination folder it is given (the
// transfer folder when none is). Resume data is a DownloadResumeRecord. Because it comes
// back from the state file, it is checked before use: a record that does not decode, names
// a folder other than the destination or the transfer folder that does not hold the record
// a transfer wrote beside its partial file (an earlier destination folder does), or whose
// partial file is not a plain partial name there, a regular file of this user with one
// link, reached without a link, is ignored and the file is fetched from the start (the engine then also sees the plan's
// own source as the original address). Whether the record's addresses may be followed is
// the engine's decision (it sees them as the transfer's original and current URL).
//
// Make it, use it and destroy it on the main thread. Its destructor stops the transfers
// that still run and waits for their threads, which never wait for the main thread.
class LiveDownloadTransport : public DownloadTransport
{
public:
    struct Options
    {
        TransferFolder folder{TransferFolder::defaultPath()};
        TrustedHosts hosts = TrustedHosts::defaults();
        // None: the system's TLS settings.
        std::optional<QSslConfiguration> tls;
        // A transfer that receives nothing for this long fails as timed out.
        std::chrono::milliseconds idleLimit{std::chrono::seconds(60)};
        // The limit on one whole transfer.
        std::chrono::milliseconds resourceLimit{std::chrono::hours(6)};
        // How often a running transfer records what it needs to resume (beside its partial
        // file, flushed, and through the checkpoint callback).
        std::chrono::milliseconds checkpointInterval{std::chrono::seconds(3)};
    };

    // The application's transfer folder, trusted hosts and TLS settings.
    LiveDownloadTransport();
    explicit LiveDownloadTransport(Options options);
    ~LiveDownloadTransport() override;
    LiveDownloadTransport(const LiveDownloadTransport&) = delete;
    LiveDownloadTransport& operator=(const LiveDownloadTransport&) = delete;

    std::shared_ptr<DownloadTransfer> makeTransfer(const QUrl& source, const std::optional<QByteArray>& resumeData,
                                                   DownloadTransferCallbacks callbacks) override;
    // The partial file is made in `target.folder` (the destination folder) and hashed as it
    // is written. Resume data whose partial file is in that folder, in the transfer folder
    // or in an earlier destination folder (see holdsOwnRecord) is continued there; without usable resume data, a partial file of `source` recorded
    // in `target.folder` is.
    std::shared_ptr<DownloadTransfer> makeTransferInto(const DownloadTarget& target, const QUrl& source,
                                                       const std::optional<QByteArray>& resumeData,
                                                       DownloadTransferCallbacks callbacks) override;

    // Removes the partial file the record names in the transfer folder (nothing for data
    // that does not decode or names another folder).
    void discardResumeData(const QByteArray& resumeData) override;
    // Removes every partial file in the transfer folder that none of `kept` names, no
    // running transfer writes and no resume record beside it names.
    int discardUnreferencedResumeData(const QList<QByteArray>& kept) override;

    // True when `folder` holds, beside the partial file `record` names, the record of a
    // transfer of the same address: the folder is one our transfers wrote to, whether or not
    // it is a download folder now.
    static bool holdsOwnRecord(const TransferFolder& folder, const DownloadResumeRecord& record);

    const TransferFolder& folder() const { return m_options.folder; }
    // The partial files running transfers write, in any folder.
    QSet<QString> busyNames() const { return m_busy->names(); }
    // Threads of transfers that have not wound down yet.
    int runningThreadCount();

private:
    struct Runner
    {
        std::unique_ptr<QThread> thread;
        QObject* worker = nullptr; // owned; deleted once the thread has finished
    };

    void prune();
    // The partial file a transfer of `source` may continue: the recorded one with the most
    // bytes that no running transfer writes; none when there is none.
    std::optional<LiveDownloadTransfer::Start> adoptRecorded(const TransferFolder& folder, const QUrl& source);
    std::optional<LiveDownloadTransfer::Start> openRecord(const TransferFolder& folder,
                                                          const DownloadResumeRecord& record);

    Options m_options;
    // Partial files of transfers that have not wound down, shared with their workers.
    std::shared_ptr<BusyPartials> m_busy;
    qint64 m_nextIdentifier = 1;
    std::list<Runner> m_runners;
};

#include "Downloads/LiveFirmwareDownloadEngines.h"

#include "Downloads/ActiveDownloadOperations.h"
#include "Downloads/DownloadResumeRecord.h"
#include "Downloads/FirmwareFetcher.h"
#include "Downloads/FirmwareFilePolicy.h"
#include "Downloads/TransferFolder.h"

#include "Support/Async/ContinuousClock.h"
#include "Support/Problems/QueuedProblemReporting.h"
#include <QDateTime>
#include <QDir>
#include <QSet>

struct LiveFirmwareDownloadEngines::Services
{
    explicit Services(Options options)
        : transport(options.transport),
          hosts(options.transport.hosts),
          folders(std::move(options.folders)),
          problems(options.problems ? std::move(options.problems)
                                    : std::make_shared<QueuedProblemReporting>(QueuedProblemReporting::Receiver())),
          clock(options.clock ? std::move(options.clock)
                              : std::shared_ptr<const Async::Clock>(Async::ContinuousClock::shared())),
          committedFiles(std::move(options.committedFiles))
    {
    }

    LiveDownloadTransport transport;
    TrustedHosts hosts;
    FirmwareFolderEnvironment folders;
    std::shared_ptr<ProblemReporting> problems;
    std::shared_ptr<const Async::Clock> clock;
    std::shared_ptr<CommittedFirmwareFiles> committedFiles;
};

namespace {

// One engine with the services it uses; the engine is declared last, so it goes first.
struct EngineWithServices
{
    template<typename Services>
    explicit EngineWithServices(std::shared_ptr<Services> shared)
        : services(shared),
          engine(shared->transport, shared->folders, *shared->problems, *shared->clock, FirmwareFileOperations::live(),
                 shared->hosts)
    {
        engine.recordCommitsIn(shared->committedFiles.get());
    }

    std::shared_ptr<void> services;
    FirmwareFetcher engine;
};

} // namespace

LiveFirmwareDownloadEngines::LiveFirmwareDownloadEngines(Options options)
    : m_services(std::make_shared<Services>(std::move(options)))
{
}

LiveFirmwareDownloadEngines::~LiveFirmwareDownloadEngines() = default;

std::shared_ptr<FirmwareDownloadExecuting> LiveFirmwareDownloadEngines::makeEngine()
{
    auto holder = std::make_shared<EngineWithServices>(m_services);
    // The pointer handed out is the engine itself (identity is what the queue compares);
    // it owns the holder.
    return std::shared_ptr<FirmwareDownloadExecuting>(holder, &holder->engine);
}

namespace {

// The library folders our downloads write into: the managed folders and the custom folder.
QSet<QString> libraryFolders(const FirmwareFolderEnvironment& environment)
{
    QSet<QString> folders;
    try {
        for (const QUrl& folder : FirmwareFilePolicy::allManagedFirmwareDirectories(environment))
            folders.insert(QDir::cleanPath(folder.toLocalFile()));
    } catch (...) {
        // No usable folder: nothing to look at there.
    }
    if (const auto custom = environment.customDownloadDirectory ? environment.customDownloadDirectory() : std::nullopt)
        folders.insert(QDir::cleanPath(*custom));
    folders.remove(QString());
    return folders;
}

} // namespace

void LiveFirmwareDownloadEngines::discardResumeData(const QByteArray& resumeData)
{
    const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::decode(resumeData);
    if (!record)
        return;
    const QString folder = QDir::cleanPath(record->folder);
    // A record's folder is outside input: only one of our own folders is touched, a library
    // folder or an earlier one that still holds the transfer's record.
    if (!record->folder.isEmpty() && folder != m_services->transport.folder().path()) {
        if (libraryFolders(m_services->folders).contains(folder)
            || LiveDownloadTransport::holdsOwnRecord(TransferFolder(folder), *record))
            TransferFolder(folder).remove(record->partialName);
        return;
    }
    m_services->transport.discardResumeData(resumeData);
}

int LiveFirmwareDownloadEngines::discardUnreferencedResumeData(const QList<QByteArray>& kept)
{
    int removed = m_services->transport.discardUnreferencedResumeData(kept);
    // Staging files in the library folders: a file changed since the oldest running
    // operation began may be one it writes, so only older ones go.
    // Every folder kept resume data names is looked at too, not only today's library
    // folders: a download folder changed since a transfer stopped keeps that transfer's
    // partial file (it is continued there), and whatever else of ours is left there goes.
    QSet<QString> names;
    QSet<QString> folders = libraryFolders(m_services->folders);
    for (const QByteArray& data : kept) {
        const std::optional<DownloadResumeRecord> record = DownloadResumeRecord::decode(data);
        if (!record)
            continue;
        names.insert(record->partialName);
        const QString folder = QDir::cleanPath(record->folder);
        if (!record->folder.isEmpty() && !folders.contains(folder)
            && LiveDownloadTransport::holdsOwnRecord(TransferFolder(folder), *record))
            folders.insert(folder);
    }
    const std::optional<qint64> notAfter =
        ActiveDownloadOperations::oldestStart().value_or(QDateTime::currentSecsSinceEpoch());
    for (const QString& folder : std::as_const(folders))
        if (folder != m_services->transport.folder().path())
            removed += TransferFolder(folder).removeUnreferenced(names, m_services->transport.busyNames(), notAfter);
    return removed;
}

const TransferFolder& LiveFirmwareDownloadEngines::transferFolder() const
{
    return m_services->transport.folder();
}

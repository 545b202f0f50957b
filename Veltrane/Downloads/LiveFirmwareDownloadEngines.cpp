#include "Downloads/LiveFirmwareDownloadEngines.h"

#include "Downloads/FirmwareFetcher.h"
#include "Support/Async/ContinuousClock.h"
#include "Support/Problems/QueuedProblemReporting.h"

struct LiveFirmwareDownloadEngines::Services
{
    explicit Services(Options options)
        : transport(options.transport),
          hosts(options.transport.hosts),
          folders(std::move(options.folders)),
          problems(options.problems ? std::move(options.problems)
                                    : std::make_shared<QueuedProblemReporting>(QueuedProblemReporting::Receiver())),
          clock(options.clock ? std::move(options.clock)
                              : std::shared_ptr<const Async::Clock>(Async::ContinuousClock::shared()))
    {
    }

    LiveDownloadTransport transport;
    TrustedHosts hosts;
    FirmwareFolderEnvironment folders;
    std::shared_ptr<ProblemReporting> problems;
    std::shared_ptr<const Async::Clock> clock;
};

namespace {

// One engine with the services it uses; the engine is declared last, so it goes first.
struct EngineWithServices
{
    template<typename Services>
    explicit EngineWithServices(std::shared_ptr<Services> shared)
        : services(shared), engine(shared->transport, shared->folders, *shared->problems, *shared->clock, shared->hosts)
    {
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

void LiveFirmwareDownloadEngines::discardResumeData(const QByteArray& resumeData)
{
    m_services->transport.discardResumeData(resumeData);
}

int LiveFirmwareDownloadEngines::discardUnreferencedResumeData(const QList<QByteArray>& kept)
{
    return m_services->transport.discardUnreferencedResumeData(kept);
}

const TransferFolder& LiveFirmwareDownloadEngines::transferFolder() const
{
    return m_services->transport.folder();
}

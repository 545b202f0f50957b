#pragma once

#include "Downloads/FirmwareDownloadEngines.h"
#include "Downloads/FirmwareFolderEnvironment.h"
#include "Downloads/LiveDownloadTransport.h"

#include <memory>

class CommittedFirmwareFiles;
class ProblemReporting;
namespace Async {
class Clock;
}

// The application's engines: a FirmwareFetcher per attempt, all over one live transport
// (its transfer folder, trusted hosts and TLS settings) and the same firmware folders, so a
// resume record written by one attempt is read by the next. Every engine keeps the shared
// services alive, so an engine may outlive this object. Make, use and release it and its
// engines on the main thread.
class LiveFirmwareDownloadEngines final : public FirmwareDownloadEngines
{
public:
    struct Options
    {
        LiveDownloadTransport::Options transport;
        FirmwareFolderEnvironment folders;
        // None: reports are dropped.
        std::shared_ptr<ProblemReporting> problems;
        // None: the continuous clock.
        std::shared_ptr<const Async::Clock> clock;
        // Where committed files with a proven digest are recorded; none: nowhere.
        std::shared_ptr<CommittedFirmwareFiles> committedFiles;
    };

    explicit LiveFirmwareDownloadEngines(Options options);
    ~LiveFirmwareDownloadEngines() override;

    std::shared_ptr<FirmwareDownloadExecuting> makeEngine() override;
    void discardResumeData(const QByteArray& resumeData) override;
    int discardUnreferencedResumeData(const QList<QByteArray>& kept) override;

    const TransferFolder& transferFolder() const;

private:
    struct Services;
    std::shared_ptr<Services> m_services;
};

#pragma once

#include "Downloads/CompressionAlgorithm.h"
#include "Model/ActivityLogKind.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Settings/AutoInstallerSettings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class TransfersHost;

// The work that follows one verified download, registered with the model's post-download
// registry: compression into a copy beside the file, the copy to iCloud Drive, then the
// install (started, left for the user's confirmation, or skipped in an unattended run).
// Each step is switched by the settings as they were when the download completed; a step
// that fails is logged and the next one still runs. No step removes the download or the
// compressed copy, and an install always gets the downloaded file itself.
//
// Main thread. The pipeline holds the model's host weakly and ends, logging nothing more, as
// soon as the host is gone.
class PostDownloadPipeline
{
public:
    // What the pipeline works from, taken when it is scheduled.
    struct Snapshot
    {
        IPSWDevice device;
        IPSWFirmware firmware;
        QUrl fileURL; // the verified download
        CompressionAlgorithm algorithm = CompressionAlgorithm::none;
        bool copyToICloud = false;
        AutoInstallerSettings install;
        bool unattended = false;
    };

    // The model's settings and unattended flag now; none when compression, the iCloud
    // Drive copy and the automatic install are all off.
    static std::optional<Snapshot> snapshot(const TransfersHost& model, const IPSWDevice& device,
                                            const IPSWFirmware& firmware, const QUrl& fileURL);
    // Registers the pipeline with the host's postDownloads() (nothing when all steps are off,
    // or the host is gone); it runs from the next turn on.
    static void schedule(const std::weak_ptr<TransfersHost>& host, const IPSWDevice& device,
                         const IPSWFirmware& firmware, const QUrl& fileURL);
    static QCoro::Task<void> run(std::weak_ptr<TransfersHost> model, Snapshot snapshot);

private:
    // Each step takes the file the steps before it left and returns the one for the next.
    // Each holds the host only between its suspensions, never across one.
    static QCoro::Task<QUrl> compress(std::weak_ptr<TransfersHost> model, const Snapshot& snapshot, QUrl file);
    static QCoro::Task<void> copyToICloud(std::weak_ptr<TransfersHost> model, const Snapshot& snapshot, QUrl file);
    static QCoro::Task<void> install(std::weak_ptr<TransfersHost> model, const Snapshot& snapshot);
    static void log(TransfersHost& model, const Snapshot& snapshot, ActivityLogKind kind, const QString& message);
};

#pragma once

#include "Downloads/CompressionAlgorithm.h"
#include "Model/ActivityLogKind.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Settings/AutoInstallerSettings.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class IPSWViewModel;

// The work that follows one verified download, registered with the model's post-download
// registry: compression into a copy beside the file, the copy to iCloud Drive, then the
// install (started, left for the user's confirmation, or skipped in an unattended run).
// Each step is switched by the settings as they were when the download completed; a step
// that fails is logged and the next one still runs. No step removes the download or the
// compressed copy, and an install always gets the downloaded file itself.
//
// Main thread. The pipeline holds the model by QPointer and ends, logging nothing more, as
// soon as the model is gone.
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
    static std::optional<Snapshot> snapshot(const IPSWViewModel& model, const IPSWDevice& device,
                                            const IPSWFirmware& firmware, const QUrl& fileURL);
    // Registers the pipeline with model.postDownloads() (nothing when all steps are off);
    // it runs from the next turn on.
    static void schedule(IPSWViewModel& model, const IPSWDevice& device, const IPSWFirmware& firmware,
                         const QUrl& fileURL);
    static QCoro::Task<void> run(QPointer<IPSWViewModel> model, Snapshot snapshot);

private:
    // Each step takes the file the steps before it left and returns the one for the next.
    static QCoro::Task<QUrl> compress(QPointer<IPSWViewModel> model, const Snapshot& snapshot, QUrl file);
    static QCoro::Task<void> copyToICloud(QPointer<IPSWViewModel> model, const Snapshot& snapshot, QUrl file);
    static QCoro::Task<void> install(QPointer<IPSWViewModel> model, const Snapshot& snapshot);
    static void log(IPSWViewModel& model, const Snapshot& snapshot, ActivityLogKind kind, const QString& message);
};

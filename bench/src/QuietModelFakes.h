#pragma once

// The stand-ins a benchmark gives the application model when it times the model or a page
// over it: no stored state, and a library that has been scanned and asks for nothing.

#include "Downloads/FirmwareFileOperations.h"
#include "Downloads/FirmwareFolderEnvironment.h"
#include "Downloads/LiveDestinationCheckProbing.h"
#include "Downloads/LiveFirmwareDownloadEngines.h"
#include "Library/LiveFirmwareFileVerifier.h"
#include "LibraryUpkeep/LocalLibraryOperations.h"
#include "Model/PersistedStateStoring.h"
#include "Support/Async/ManualScheduler.h"
#include "ViewModel/IPSWViewModel.h"

#include <memory>
#include <optional>

class NoStateStore final : public PersistedStateStoring
{
public:
    PersistedStateLoadResult load() override { return PersistedStateLoadResult::notFound(); }
    void save(const PersistedAppState&) override {}
};

class ScannedLibrary final : public LocalLibraryOperations
{
public:
    void watchLibraryFolders() override {}
    void refreshLocalLibrary(std::chrono::milliseconds) override {}
    void scheduleLocalFirmwareRevalidation(std::chrono::milliseconds) override {}
    QCoro::Task<void> revalidateCompletedDownloads(bool, Async::CancellationToken) override { co_return; }
    QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware, QUrl, bool, Async::CancellationToken) override
    {
        co_return LocalFirmwareCheck::inconclusive();
    }
    void forgetVerifiedFile(const QString&) override {}
    int localFirmwareScanGeneration() const override { return 1; }
    bool hasScannedLibrary() const override { return true; }
};

// The live services a model needs that a benchmark keeps as the application has them: the
// folder probe, the file verifier and the download engines over the model's folders.
inline void giveLiveServices(IPSWViewModel::Dependencies& dependencies)
{
    dependencies.destinationProbing = std::make_shared<LiveDestinationCheckProbing>();
    dependencies.firmwareVerifier = std::make_shared<LiveFirmwareFileVerifier>(FirmwareFileOperations::live());
    LiveFirmwareDownloadEngines::Options engines;
    if (dependencies.firmwareFolders)
        engines.folders = *dependencies.firmwareFolders;
    dependencies.downloadEngines = std::make_shared<LiveFirmwareDownloadEngines>(std::move(engines));
}

// The managed folders, the custom one and the home folder all `folder`.
inline FirmwareFolderEnvironment foldersIn(const QString& folder, bool fullDiskAccess)
{
    FirmwareFolderEnvironment folders;
    folders.customDownloadDirectory = [folder] { return std::optional<QString>(folder); };
    folders.hasFullDiskAccess = [fullDiskAccess] { return fullDiskAccess; };
    folders.home = [folder] { return folder; };
    return folders;
}

// A model with no stored state, timers that run only when told, a scanned library and its
// folders in `folder` (without Full Disk Access).
inline IPSWViewModel::Dependencies quietModelDependencies(const QString& folder)
{
    IPSWViewModel::Dependencies dependencies;
    dependencies.stateStore = std::make_shared<NoStateStore>();
    dependencies.scheduler = std::make_shared<Async::ManualScheduler>();
    dependencies.library = std::make_shared<ScannedLibrary>();
    dependencies.firmwareFolders = foldersIn(folder, false);
    giveLiveServices(dependencies);
    return dependencies;
}

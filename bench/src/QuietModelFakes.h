#pragma once

// The stand-ins a benchmark gives the application model when it times the model or a page
// over it: no stored state, and a library that has been scanned and asks for nothing.

#include "LibraryUpkeep/LocalLibraryOperations.h"
#include "Model/PersistedStateStoring.h"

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

/*
 * Adapts the model to the interface the catalogue loading works against, so that loading code
 * depends on CatalogLoadingHost and not on the model's class. The methods fall into two groups:
 * published values, which are read by reference or small value and assigned whole or changed in
 * place, and operations that start follow-up work in the model. The adapter's whole state is a
 * reference to the model, so what one method assigns lives in the model and not here.
 */
#pragma once

#include "CatalogLoading/CatalogLoadingHost.h"

// Declared, not included: a reference member needs no complete type, and users of this header are
// spared the model's own includes.
class IPSWViewModel;

// The model as the catalogue loading's host: the loader, its monitor and the detail
// requests read and assign the model's published values and call its follow-ups through
// this, and never see the model itself. Owned by the model's CatalogLoader.
class ModelCatalogLoadingHost final : public CatalogLoadingHost
{
public:
    // Keeps a reference and does not own the model, which must outlive this host.
    explicit ModelCatalogLoadingHost(IPSWViewModel& model) : m_model(model) {}

    const QList<IPSWDevice>& devices() const override;
    void setDevices(QList<IPSWDevice> devices) override;
    const FirmwareCatalog& firmwareCatalog() const override;
    void setFirmwareCatalog(FirmwareCatalog catalog) override;
    // For changes to part of the catalogue; setFirmwareCatalog replaces it as a whole.
    void modifyFirmwareCatalog(const std::function<void(FirmwareCatalog&)>& change) override;
    void setDeviceSortMetadata(DeviceSortMetadataMap metadata) override;
    const BetaFirmwareMap& betaFirmwares() const override;
    void setBetaFirmwares(BetaFirmwareMap betas) override;
    void modifyBetaFirmwares(const std::function<void(BetaFirmwareMap&)>& change) override;
    const AppleDBBuildMap& appleDBBuilds() const override;
    void setAppleDBBuilds(AppleDBBuildMap builds) override;

    bool isLoadingDevices() const override;
    void setIsLoadingDevices(bool loading) override;
    bool hasCompletedCatalogLoad() const override;
    void setHasCompletedCatalogLoad(bool completed) override;
    // An empty optional stands for no error, and likewise for no warning, progress or start time
    // in the getters below.
    const std::optional<QString>& deviceLoadError() const override;
    void setDeviceLoadError(std::optional<QString> error) override;
    const std::optional<QString>& catalogLoadWarning() const override;
    void setCatalogLoadWarning(std::optional<QString> warning) override;
    const std::optional<CatalogLoadProgress>& catalogLoadProgress() const override;
    void setCatalogLoadProgress(std::optional<CatalogLoadProgress> progress) override;
    void modifyCatalogLoadProgress(const std::function<void(std::optional<CatalogLoadProgress>&)>& change) override;
    const std::optional<ClockInstant>& catalogLoadStartedAt() const override;
    void setCatalogLoadStartedAt(std::optional<ClockInstant> instant) override;
    CatalogStallReportState catalogStallReport() const override;
    void setCatalogStallReport(CatalogStallReportState state) override;

    bool showsBetaFirmware() const override;

    void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier, const QString& title,
                        const QString& message) override;
    // This and checkFirmwareUpdates return a task to await; the other operations return nothing,
    // so their caller learns of no result or failure from them.
    QCoro::Task<void> rescanLocalLibrary(bool revalidating) override;
    QCoro::Task<void> checkFirmwareUpdates(bool verifyDigests) override;
    void refreshFilteredDevices() override;
    void watchLibraryFolders() override;
    void replayRestoredDownloads() override;
    void scheduleCompletedDownloadRevalidation(std::chrono::milliseconds delay) override;
    void refreshPlansAfterCatalogLoad(PlanTrigger trigger) override;
    void deviceHistoryDidChange(const QString& identifier) override;

private:
    // Being a reference, it cannot be pointed at another model later, and it makes the class
    // unassignable.
    IPSWViewModel& m_model;
};

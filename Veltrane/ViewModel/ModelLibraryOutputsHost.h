#pragma once

#include "ViewModel/LibraryOutputsHost.h"
#include "ViewModel/ModelLibraryUpdateCheckHost.h"

class IPSWViewModel;

// The model as the library outputs' host: LibraryOutputs and its announcement read the
// model's values and call its operations through this, and never see the model itself.
// Owned by the outputs.
class ModelLibraryOutputsHost final : public LibraryOutputsHost
{
public:
    explicit ModelLibraryOutputsHost(IPSWViewModel& model) : m_model(model), m_updateCheckHost(model) {}

    const AppSettings& settings() const override;
    const QList<LocalFirmwareRecord>& downloadedFirmware() const override;
    const QList<IPSWDevice>& devices() const override;
    const FirmwareCatalog& firmwareCatalog() const override;
    const QList<FirmwareUpdateAvailability>& firmwareUpdatesAvailable() const override;
    void setFirmwareUpdatesAvailable(QList<FirmwareUpdateAvailability> updates) override;
    bool hasCompletedCatalogLoad() const override;
    bool isCatalogLoading() const override;
    const std::optional<QString>& companionIndexPath() const override;
    void setLocalVersionsByIdentifier(QHash<QString, QStringList> versions) override;

    void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier, const QString& title,
                        const QString& message) override;
    void scheduleCoalescedRefresh() override;
    void schedulePlanRefresh() override;
    void enqueueDownloadSoon(const IPSWDevice& device) override;
    std::unique_ptr<LibraryUpdateCheck> makeUpdateCheck(std::shared_ptr<FirmwarePresenceChecking> presence,
                                                        std::function<Date()> now,
                                                        LibraryUpdateCheck::Announce announce) override;

private:
    IPSWViewModel& m_model;
    // The update check's host and its live presence check's; outlives the check it made.
    ModelLibraryUpdateCheckHost m_updateCheckHost;
};

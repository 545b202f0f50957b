#pragma once

#include "ViewModel/LibraryUpdateCheckHost.h"
#include "ViewModel/PlannedFileCheckHost.h"

class IPSWViewModel;

// The model as the host of the library update check and of its live presence check: they
// read and change the model's values through this, and never see the model itself. Owned
// with the check by the model's library outputs.
class ModelLibraryUpdateCheckHost final : public LibraryUpdateCheckHost, public PlannedFileCheckHost
{
public:
    explicit ModelLibraryUpdateCheckHost(IPSWViewModel& model) : m_model(model) {}

    const QList<LocalFirmwareRecord>& downloadedFirmware() const override;
    const QList<IPSWDevice>& devices() const override;
    const FirmwareCatalog& firmwareCatalog() const override;
    double freshListMaxAge() const override;
    bool isCheckingFirmwareUpdates() const override;
    void setIsCheckingFirmwareUpdates(bool checking) override;
    const QList<FirmwareUpdateAvailability>& firmwareUpdatesAvailable() const override;
    void setFirmwareUpdatesAvailable(QList<FirmwareUpdateAvailability> updates) override;
    const QList<UnsignedLocalFirmware>& unsignedLocalFirmware() const override;
    void setUnsignedLocalFirmware(QList<UnsignedLocalFirmware> files) override;
    void setIsUpdateBannerDismissed(bool dismissed) override;
    void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier, const QString& title,
                        const QString& message) override;

    const FirmwareFolderEnvironment& firmwareFolders() const override;
    QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware firmware, QUrl file, bool verifyDigest,
                                                       Async::CancellationToken token) override;

private:
    IPSWViewModel& m_model;
};

#pragma once

#include "LibraryUpkeep/LibraryMaintenanceHost.h"

class IPSWViewModel;

// The model as the library upkeep's host: LocalLibraryMaintenance reads and changes the
// model's values and calls its handlers through this, and never sees the model itself.
// Owned by the upkeep.
class ModelLibraryMaintenanceHost final : public LibraryMaintenanceHost
{
public:
    explicit ModelLibraryMaintenanceHost(IPSWViewModel& model) : m_model(model) {}

    const TaskMap& downloadTasks() const override;
    void modifyDownloadTasks(const std::function<void(TaskMap&)>& change) override;
    const QList<IPSWDevice>& devices() const override;
    bool isCatalogLoading() const override;
    void setIsScanningLibrary(bool scanning) override;
    void setDownloadedFirmware(QList<LocalFirmwareRecord> records) override;
    void setLibraryAccessDenied(bool denied) override;

    void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier, const QString& title,
                        const QString& message) override;
    void libraryDirectoryDidChange() override;

private:
    IPSWViewModel& m_model;
};

/*
 * Connects the library upkeep to the model: scan results, the scanning flag and the access state
 * go in, download tasks and devices come out. Each method is one call on the model, and only
 * isCatalogLoading derives its answer.
 */
#include "ViewModel/ModelLibraryMaintenanceHost.h"

#include "ViewModel/IPSWViewModel.h"

const LibraryMaintenanceHost::TaskMap& ModelLibraryMaintenanceHost::downloadTasks() const
{
    return m_model.downloadTasks();
}

// Changes the task map in place through the callback, so the upkeep need not copy it out and
// assign it back.
void ModelLibraryMaintenanceHost::modifyDownloadTasks(const std::function<void(TaskMap&)>& change)
{
    m_model.modifyDownloadTasks(change);
}

const QList<IPSWDevice>& ModelLibraryMaintenanceHost::devices() const
{
    return m_model.devices();
}

// A load counts as running while a progress value exists, whatever that value says, even if it
// shows no advance yet.
bool ModelLibraryMaintenanceHost::isCatalogLoading() const
{
    return m_model.catalogLoadProgress().has_value();
}

void ModelLibraryMaintenanceHost::setIsScanningLibrary(bool scanning)
{
    m_model.setIsScanningLibrary(scanning);
}

void ModelLibraryMaintenanceHost::setDownloadedFirmware(QList<LocalFirmwareRecord> records)
{
    m_model.setDownloadedFirmware(std::move(records));
}

void ModelLibraryMaintenanceHost::setLibraryAccessDenied(bool denied)
{
    m_model.setLibraryAccessDenied(denied);
}

void ModelLibraryMaintenanceHost::appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                                 const QString& title, const QString& message)
{
    m_model.appendActivity(kind, deviceIdentifier, title, message);
}

void ModelLibraryMaintenanceHost::libraryDirectoryDidChange()
{
    m_model.libraryDirectoryDidChange();
}

/*
 * Passes what a library update check reads, writes and asks for straight on to the view model,
 * keeping no state here except a reference to that model. Getters return references obtained from
 * the model, so a caller sees the model's own values, and list setters take their argument by
 * value and move it on.
 */
#include "ViewModel/ModelLibraryUpdateCheckHost.h"

#include "ViewModel/IPSWViewModel.h"

const QList<LocalFirmwareRecord>& ModelLibraryUpdateCheckHost::downloadedFirmware() const
{
    return m_model.downloadedFirmware();
}

const QList<IPSWDevice>& ModelLibraryUpdateCheckHost::devices() const
{
    return m_model.devices();
}

const FirmwareCatalog& ModelLibraryUpdateCheckHost::firmwareCatalog() const
{
    return m_model.firmwareCatalog();
}

// The limit is read on each call from the catalog preload policy in the model's dependencies.
// Changing launchHistoryMaxAge there therefore also changes what the update check treats as fresh.
double ModelLibraryUpdateCheckHost::freshListMaxAge() const
{
    return m_model.dependencies().catalogPreloadPolicy.launchHistoryMaxAge;
}

bool ModelLibraryUpdateCheckHost::isCheckingFirmwareUpdates() const
{
    return m_model.isCheckingFirmwareUpdates();
}

void ModelLibraryUpdateCheckHost::setIsCheckingFirmwareUpdates(bool checking)
{
    m_model.setIsCheckingFirmwareUpdates(checking);
}

const QList<FirmwareUpdateAvailability>& ModelLibraryUpdateCheckHost::firmwareUpdatesAvailable() const
{
    return m_model.firmwareUpdatesAvailable();
}

void ModelLibraryUpdateCheckHost::setFirmwareUpdatesAvailable(QList<FirmwareUpdateAvailability> updates)
{
    m_model.setFirmwareUpdatesAvailable(std::move(updates));
}

const QList<UnsignedLocalFirmware>& ModelLibraryUpdateCheckHost::unsignedLocalFirmware() const
{
    return m_model.unsignedLocalFirmware();
}

void ModelLibraryUpdateCheckHost::setUnsignedLocalFirmware(QList<UnsignedLocalFirmware> files)
{
    m_model.setUnsignedLocalFirmware(std::move(files));
}

void ModelLibraryUpdateCheckHost::setIsUpdateBannerDismissed(bool dismissed)
{
    m_model.setIsUpdateBannerDismissed(dismissed);
}

void ModelLibraryUpdateCheckHost::appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                                 const QString& title, const QString& message)
{
    m_model.appendActivity(kind, deviceIdentifier, title, message);
}

const FirmwareFolderEnvironment& ModelLibraryUpdateCheckHost::firmwareFolders() const
{
    return m_model.firmwareFolders();
}

// A plain function that hands back the model's task, not a coroutine. The arguments are taken by
// value and moved on because these parameters end when the call returns, which can be before the
// task has finished; a reference to them inside the task would dangle.
QCoro::Task<LocalFirmwareCheck> ModelLibraryUpdateCheckHost::checkLocalFirmware(IPSWFirmware firmware, QUrl file,
                                                                                bool verifyDigest,
                                                                                Async::CancellationToken token)
{
    return m_model.checkLocalFirmware(std::move(firmware), std::move(file), verifyDigest, std::move(token));
}

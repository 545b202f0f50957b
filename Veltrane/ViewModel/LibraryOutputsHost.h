#pragma once

#include "Model/ActivityLogKind.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Model/LocalFirmwareRecord.h"
#include "Support/Json/Date.h"
#include "ViewModel/FirmwareUpdateAvailability.h"
#include "ViewModel/LibraryUpdateCheck.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class FirmwarePresenceChecking;

// What the library-derived outputs (LibraryOutputs and its unsigned-file announcement)
// read and call of their owner (the application model): the library, the catalogue and
// the update list they summarise, the settings, the refreshes a library change asks for,
// the queueing of an update's download, and the update check made over the model. Main
// thread.
class LibraryOutputsHost
{
public:
    virtual ~LibraryOutputsHost() = default;

    // --- Published values ---------------------------------------------------------------
    virtual const AppSettings& settings() const = 0;
    virtual const QList<LocalFirmwareRecord>& downloadedFirmware() const = 0;
    virtual const QList<IPSWDevice>& devices() const = 0;
    virtual const FirmwareCatalog& firmwareCatalog() const = 0;
    virtual const QList<FirmwareUpdateAvailability>& firmwareUpdatesAvailable() const = 0;
    virtual void setFirmwareUpdatesAvailable(QList<FirmwareUpdateAvailability> updates) = 0;
    virtual bool hasCompletedCatalogLoad() const = 0;
    // A catalogue load is running (its progress record is present).
    virtual bool isCatalogLoading() const = 0;
    // Where the companion index is written; none: it is not exported.
    virtual const std::optional<QString>& companionIndexPath() const = 0;
    // The versions of each device's library files, which the catalogue's refilter reads.
    virtual void setLocalVersionsByIdentifier(QHash<QString, QStringList> versions) = 0;

    // --- Operations -----------------------------------------------------------------------
    virtual void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                const QString& title, const QString& message) = 0;
    virtual void scheduleCoalescedRefresh() = 0;
    virtual void schedulePlanRefresh() = 0;
    // Queues the device's download on the next turn, when the model still exists then and
    // has a download family.
    virtual void enqueueDownloadSoon(const IPSWDevice& device) = 0;
    // The update check over the model. `presence` none: the model's own local check at the
    // build's planned place.
    virtual std::unique_ptr<LibraryUpdateCheck> makeUpdateCheck(std::shared_ptr<FirmwarePresenceChecking> presence,
                                                                std::function<Date()> now,
                                                                LibraryUpdateCheck::Announce announce) = 0;
};

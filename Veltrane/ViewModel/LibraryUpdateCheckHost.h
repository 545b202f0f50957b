#pragma once

#include "Model/ActivityLogKind.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Model/LocalFirmwareRecord.h"
#include "ViewModel/FirmwareUpdateAvailability.h"
#include "ViewModel/UnsignedLocalFirmware.h"

#include <QList>
#include <QString>

#include <optional>

// What the library update check reads and writes of its owner (the application model):
// the library, the catalogue and its cache, the published results of the check and the
// activity log. Main thread.
class LibraryUpdateCheckHost
{
public:
    virtual ~LibraryUpdateCheckHost() = default;

    // --- Published values read ------------------------------------------------------------
    virtual const QList<LocalFirmwareRecord>& downloadedFirmware() const = 0;
    virtual const QList<IPSWDevice>& devices() const = 0;
    virtual const FirmwareCatalog& firmwareCatalog() const = 0;
    // The age in seconds under which a cached per-device list counts as fresh (the
    // catalogue preloader's launch history limit).
    virtual double freshListMaxAge() const = 0;

    // --- Published values of the check ------------------------------------------------------
    virtual bool isCheckingFirmwareUpdates() const = 0;
    virtual void setIsCheckingFirmwareUpdates(bool checking) = 0;
    virtual const QList<FirmwareUpdateAvailability>& firmwareUpdatesAvailable() const = 0;
    virtual void setFirmwareUpdatesAvailable(QList<FirmwareUpdateAvailability> updates) = 0;
    virtual const QList<UnsignedLocalFirmware>& unsignedLocalFirmware() const = 0;
    virtual void setUnsignedLocalFirmware(QList<UnsignedLocalFirmware> files) = 0;
    virtual void setIsUpdateBannerDismissed(bool dismissed) = 0;

    // --- Operations -----------------------------------------------------------------------
    virtual void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                const QString& title, const QString& message) = 0;
};

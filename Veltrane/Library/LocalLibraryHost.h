#pragma once

#include "Model/IPSWDevice.h"
#include "Model/LocalFirmwareRecord.h"
#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

// What a library refresh reads from and writes to the application model. Main thread.
class LocalLibraryHost
{
public:
    virtual ~LocalLibraryHost();

    // A catalogue load is running (its end rescans the library itself).
    virtual bool isCatalogLoading() const = 0;
    // The catalogue's devices and the managed firmware folders, as they are now.
    virtual QList<IPSWDevice> libraryDevices() const = 0;
    virtual QList<QUrl> libraryFolders() const = 0;
    virtual void setScanningLibrary(bool scanning) = 0;
    // A finished scan: the new list, its totals and the access flag.
    virtual void applyScannedLibrary(QList<LocalFirmwareRecord> records) = 0;
    // Reconciles the download tasks with the files; stops at `token`.
    virtual QCoro::Task<void> revalidateCompletedDownloads(bool force, Async::CancellationToken token) = 0;
};

#pragma once

#include "Update/AppUpdateInstallError.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The installer that puts a verified update image's application in place of the running
// one and starts the swap that finishes after the application quits. The update task asks
// it only about an image whose digest it has just checked a second time.
class UpdateInstalling
{
public:
    virtual ~UpdateInstalling() = default;

    // What forbids an in-place install (read-only volume, folder not writable, a path the
    // swap cannot quote), or none. Main thread.
    virtual std::optional<AppUpdateInstallError> installLocationProblem() = 0;

    // Installs the application inside the image at `diskImage` (absolute path), accepting
    // it when its version equals `expectedVersion` (the manifest's, may be empty) or is
    // newer than the running one. Completes once the swap has been started; the caller then
    // quits promptly. The window keeps responding while the image tools run, but an install
    // cannot be stopped once started: it runs to its end and undoes its own work on failure.
    // Throws AppUpdateInstallError, and whatever its own tools throw.
    virtual QCoro::Task<void> install(QString diskImage, QString expectedVersion) = 0;

protected:
    UpdateInstalling() = default;
};

#pragma once

#include "Devices/InstallRun.h"
#include "Downloads/CompressionAlgorithm.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class LocalNotifying;

// What the application model's work after a download is given: the desktop notice of a
// finished download, the compression and iCloud Drive steps of the post-download pipeline
// and the installer of device installs. Every member may be left out (see each).
struct PostDownloadServices
{
    // Writes the compressed copy of `file` beside it (FirmwareCompressor::compress).
    using Compress = std::function<QCoro::Task<void>(QUrl file, CompressionAlgorithm algorithm)>;
    // Copies `file` into the chosen iCloud Drive folder and returns the copy
    // (ICloudDestinationService::copyToICloud).
    using CopyToICloud = std::function<QCoro::Task<QUrl>(QUrl file)>;
    // Starts one restore and returns its progress stream (AutoInstaller::install): the
    // file, the device identifier it must have and the device's ECID as the user typed it.
    using InstallerFactory =
        std::function<InstallRun(QUrl ipswFile, std::optional<QString> targetIdentifier,
                                 std::optional<QString> targetECID, std::optional<QString> expectedSHA256)>;

    // The "download complete" notice; none: no notice is posted.
    std::shared_ptr<LocalNotifying> notifier;
    // None: a FirmwareCompressor with the real tools over the model's firmware folders.
    Compress compress;
    // None: every copy fails as ICloudDestinationError::containerNotFound (no folder chosen).
    CopyToICloud copyToICloud;
    // None: an AutoInstaller that finds Apple Configurator's cfgutil and checks its signature.
    InstallerFactory installer;
};

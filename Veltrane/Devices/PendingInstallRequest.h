#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// A restore of a downloaded file that waits for the user's confirmation or for its turn.
struct PendingInstallRequest
{
    QString deviceIdentifier; // the model identifier the device must have
    QString deviceName;       // shown to the user
    QUrl fileURL;             // the firmware file
    QString preferredECID;    // the target device, as text
    bool deleteAfterInstall = false;
    std::optional<QString> expectedSHA256;

    // The identity lists and sheets use: the device identifier followed by the file's path,
    // no separator. Two requests for the same device and file share it even when their
    // other fields differ; equality still tells them apart.
    QString id() const { return deviceIdentifier + fileURL.path(); }

    friend bool operator==(const PendingInstallRequest&, const PendingInstallRequest&) = default;
};

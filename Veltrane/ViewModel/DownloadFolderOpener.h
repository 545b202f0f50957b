#pragma once

#include "Downloads/FirmwareFolderEnvironment.h"

#include <QString>

#include <functional>
#include <optional>

class URLOpening;

// Shows the folder downloads go to: the custom download folder when one is set (even
// without Full Disk Access); otherwise the system's iPhone firmware folder, or the Full
// Disk Access settings when that access is missing. Main thread.
class DownloadFolderOpener
{
public:
    // `opener` must outlive the opener. `openFullDiskAccessSettings` shows the system's
    // privacy settings (it may do nothing where there are none).
    DownloadFolderOpener(URLOpening& opener, FirmwareFolderEnvironment environment,
                         std::function<void()> openFullDiskAccessSettings);

    // The description of the error when the managed folder could not be obtained (nothing
    // is opened then); none otherwise.
    std::optional<QString> open() const;

private:
    URLOpening& m_opener;
    FirmwareFolderEnvironment m_environment;
    std::function<void()> m_openFullDiskAccessSettings;
};

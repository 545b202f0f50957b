/*
 * Reads the stored download folder as a normalised path, and bundles the live sources as
 * callables, so a changed setting or access answer shows up without rebuilding the environment.
 */
#include "Downloads/FirmwareFolderEnvironment.h"

#include "Downloads/FullDiskAccessChecker.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

std::optional<QString> FirmwareFolderEnvironment::storedCustomDownloadDirectory(const UserDefaults& defaults)
{
    const std::optional<QString> stored = defaults.stringValue(QString::fromLatin1(customDownloadDirectoryKey));
    if (!stored)
        return std::nullopt;
    const QString trimmed = stored->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A relative path is resolved against the process's current directory, and "~" is not
    // expanded. Cleaning works on the text alone: "/data/fw/../ipsw/" becomes "/data/ipsw",
    // whether or not that folder exists.
    return QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath());
}

FirmwareFolderEnvironment
FirmwareFolderEnvironment::live(std::function<std::optional<QString>()> customDownloadDirectory,
                                FullDiskAccessChecker& access)
{
    FirmwareFolderEnvironment environment;
    environment.customDownloadDirectory = std::move(customDownloadDirectory);
    environment.hasFullDiskAccess = [&access] { return access.hasFullDiskAccess(); };
    environment.home = [] { return Paths::home(); };
    return environment;
}

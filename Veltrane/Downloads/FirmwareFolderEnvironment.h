#pragma once

#include <QString>

#include <functional>
#include <optional>

class FullDiskAccessChecker;
class UserDefaults;

// What the managed firmware folders depend on outside this subsystem: the user's custom
// download folder, the Full Disk Access answer and the home folder. live() reads them from
// the application's services; tests pass their own.
struct FirmwareFolderEnvironment
{
    // The custom download folder's path, or nothing when none is set.
    std::function<std::optional<QString>()> customDownloadDirectory;
    // Whether the protected library folders may be used (FullDiskAccessChecker).
    std::function<bool()> hasFullDiskAccess;
    // The user's home folder (Paths::home()).
    std::function<QString()> home;

    // The custom folder as `customDownloadDirectory` reads it (the settings object's reader
    // in the application), the cached answer of `access` and $HOME, each read at the moment
    // it is asked for. `access` must outlive the environment and its copies.
    static FirmwareFolderEnvironment live(std::function<std::optional<QString>()> customDownloadDirectory,
                                          FullDiskAccessChecker& access);

    // The custom download folder as the user defaults hold it: the text under
    // "customDownloadDirectoryPath" trimmed of white space and line breaks, made absolute
    // and clean; nothing when it is missing or empty.
    static std::optional<QString> storedCustomDownloadDirectory(const UserDefaults& defaults);

    static constexpr const char* customDownloadDirectoryKey = "customDownloadDirectoryPath";
};

#pragma once

#include "Downloads/DeviceCategory.h"
#include "Downloads/FirmwareFolderEnvironment.h"
#include "Net/TrustedHosts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <functional>
#include <optional>

// The rules of what the application fetches and where it may write or delete: trusted
// download URLs, safe file names, the managed firmware folders, and the
// checks every removal of a library file passes. Plain functions without state, safe on
// any thread.
//
// Library files are handled through descriptors and names relative to an open folder, no
// symbolic link is followed at the last step, and device and inode numbers are compared
// before anything is removed, so a file swapped in meanwhile is never acted on.
class FirmwareFilePolicy
{
public:
    // The vendor's three firmware download hosts, lower case (TrustedHosts::defaults()).
    static const QSet<QString>& trustedFirmwareDownloadHosts();
    // The catalogue hosts and their allowed path prefixes (TrustedHosts::defaults()).
    static const QHash<QString, QStringList>& trustedMetadataHostPaths();

    // {"ipsw"}: firmware files.
    static const QSet<QString>& firmwareFileExtensions();
    // {"ipsw", "zip", "xz"}: firmware files and their compressed copies.
    static const QSet<QString>& libraryFileExtensions();

    // True only for an https URL (any case) on one of the trusted firmware hosts (exact,
    // lower-cased), without user, password or fragment, with no port or the trusted port,
    // whose encoded path starts with "/" and holds none of %2f, %5c, %00, whose decoded path
    // holds neither "\" nor "//", has at least one segment and no "." or ".." segment, and
    // whose last segment is a safe firmware file name. A query is allowed.
    static bool isTrustedFirmwareDownloadURL(const QUrl& url, const TrustedHosts& hosts = TrustedHosts::defaults());

    // The address a catalogue firmware link is downloaded from, or nothing when it is
    // refused. The catalogue lists older builds at plain-http addresses of the firmware
    // hosts: an "http" URL (any case) without an explicit port whose lower-cased host is a
    // trusted firmware host, or a plain-http name in `hosts.plainHttpFirmwareHosts`, is
    // first rewritten to https on that trusted host with the same path and query; the
    // result (or any other URL unchanged) must then pass isTrustedFirmwareDownloadURL.
    // The file's digest, not the transport, is what vouches for the bytes.
    static std::optional<QUrl> trustedFirmwareDownloadURL(const QUrl& url,
                                                          const TrustedHosts& hosts = TrustedHosts::defaults());

    // The name unchanged, or IPSWError::unsafeFilename carrying it when it is empty, has
    // white space or line breaks at either end, begins with ".", holds "/", "\", ":" or a
    // control or format character, is longer than 255 bytes in UTF-8, or its extension is
    // not "ipsw" (any case): SafeFirmwareFileName::isSafe, which plans use without the error.
    static QString validatedFirmwareFileName(const QString& name);

    // The managed folder of a category (created with its missing parents when nothing is
    // there): under the custom download folder "<productType> Software Updates" or
    // "Configurator Firmware"; without one, the system folder under the home folder, which
    // needs Full Disk Access (IPSWError::fullDiskAccessRequired otherwise). A creation
    // failure throws std::filesystem::filesystem_error.
    static QUrl managedFirmwareDirectory(const DeviceCategory& category, const FirmwareFolderEnvironment& environment);
    // The folders of the managed categories, in their order, leaving out those that fail.
    static QList<QUrl> allManagedFirmwareDirectories(const FirmwareFolderEnvironment& environment);

    // The standardized file URL of a library file that lies inside one of the folders,
    // or FirmwareFilePolicyError: notFileURL, unsupportedFileType (extension not in the set),
    // symbolicLink (the file itself is a link; links in parent folders are fine),
    // notRegularFile, outsideManagedDirectory.
    static QUrl validateFirmwareFile(const QUrl& file, const QList<QUrl>& managedDirectories,
                                     const QSet<QString>& allowedExtensions);
    // validateFirmwareFile, then opens the file (no link followed), validates again and
    // checks that the path still names the opened file (FirmwareFilePolicyError::fileChanged
    // otherwise).
    static QUrl validatedManagedFirmwareFile(const QUrl& file, const QList<QUrl>& managedDirectories,
                                             const QSet<QString>& allowedExtensions);
    // Moves the checked file to the Trash (Trash::moveToTrash); when no trash takes it, the
    // file stays where it was and TrashError is thrown.
    static void trashManagedFirmwareFile(const QUrl& file, const QList<QUrl>& managedDirectories,
                                         const QSet<QString>& allowedExtensions);
    // Removes the checked file. The name is first moved aside within its folder under a
    // private ".veltrane-<UUID>.deleting" name; only when that is still the checked file
    // (device and inode) is it unlinked, otherwise it is put back and fileChanged is thrown.
    // `beforeRemoval` runs after the checks, just before that step (tests swap the file there).
    static void deleteManagedFirmwareFilePermanently(const QUrl& file, const QList<QUrl>& managedDirectories,
                                                     const QSet<QString>& allowedExtensions,
                                                     const std::function<void()>& beforeRemoval = {});

    // Any character outside 0-9, a-f, A-F.
    static bool containsNonHexDigit(QStringView text);
    // Any Unicode scalar of the control (Cc) or format (Cf) categories.
    static bool containsControlCharacters(QStringView text);
};

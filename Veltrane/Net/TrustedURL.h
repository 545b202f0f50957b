#pragma once

#include "Net/TrustedHosts.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The checks an address passes before anything is fetched from it. Plain functions
// without state, safe on any thread. The firmware download rule, which also judges the
// file name, is FirmwareFilePolicy::isTrustedFirmwareDownloadURL and builds on
// checkedPath().
class TrustedURL
{
public:
    // The path of an address that passed checkedPath().
    struct Path
    {
        QStringList segments; // decoded, non-empty segments
        QString decoded;
    };

    // The checks a trusted address of any kind passes: an https URL (any case) whose
    // lower-cased host `hostAllowed` accepts, without user, password or fragment, with no
    // port or `trustedPort`, whose encoded path starts with "/" and holds none of %2f, %5c,
    // %00, and whose decoded path is UTF-8 holding neither "\" nor "//" and has no "." or
    // ".." segment. Returns the decoded path when they pass.
    static std::optional<Path> checkedPath(const QUrl& url, int trustedPort,
                                           const std::function<bool(const QString&)>& hostAllowed);

    // True only for an https URL on a catalogue host, without user, password, fragment or a
    // port other than the trusted one, whose encoded path holds none of %2f, %5c, %00 and
    // whose decoded path holds neither "\" nor "//", equals one of the host's allowed
    // prefixes or continues one with "/", and has no "." or ".." segment.
    static bool isTrustedMetadataURL(const QUrl& url, const TrustedHosts& hosts = TrustedHosts::defaults());
};

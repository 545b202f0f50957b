#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The hosts the application fetches from: the vendor's firmware download servers and the
// catalogue services with the path prefixes they may be asked for. Production uses
// defaults(); tests hand in their local server (127.0.0.1 and its port).
struct TrustedHosts
{
    QSet<QString> firmwareDownloadHosts;           // lower case, exact match
    QHash<QString, QStringList> metadataHostPaths; // lower-case host -> allowed path prefixes
    int port = 443;                                // an explicit port must equal this one
    // Plain-http names of firmware hosts whose https service answers under another name:
    // lower-case http host -> the trusted firmware host the address is upgraded to.
    QHash<QString, QString> plainHttpFirmwareHosts;

    // "updates.cdn-apple.com", "secure-appldnld.apple.com", "appldnld.apple.com";
    // "api.ipsw.me" with "/v4", "api.appledb.dev" with "/ios" and "/device"; port 443;
    // "updates-http.cdn-apple.com" served over https as "updates.cdn-apple.com".
    static const TrustedHosts& defaults();

    static constexpr const char* catalogueHost = "api.ipsw.me";
    static constexpr const char* appleDBHost = "api.appledb.dev";
};

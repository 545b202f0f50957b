#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The maker's own services (update manifest, diagnostics endpoint, support pages). Their
// hosts are fixed when the application is built (-DVELTRANE_UPDATE_HOST=..., see the top
// CMakeLists.txt) and are empty unless a build sets them: an empty host means the service
// is not configured, and nothing may be sent to it or linked to it. Every address on these
// hosts is made by address(), so none is ever built with an empty host.
class MakerHosts
{
public:
    static QString updateHost();
    static QString diagnosticsHost();
    static QString supportHost();

    // "https://<host><path>" (`path` starts with "/"), or none when `host` is empty or the
    // result is not a valid address.
    static std::optional<QUrl> address(const QString& host, const QString& path);
};

#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where the maker's update server answers: the manifest at "/updates/manifest.json" and
// the disk images. The host is fixed when the application is built (MakerHosts); tests
// hand in their local server's host and port. An empty host means the build has no update
// service: nothing is requested and no download address is accepted.
struct UpdateEndpoint
{
    QString host;   // lower case; empty: not configured
    int port = 443; // the port every accepted address must use

    // The build's update host on port 443.
    static UpdateEndpoint production();

    bool isConfigured() const { return !host.isEmpty(); }

    // "https://<host>[:<port>]/updates/manifest.json"; none when not configured.
    std::optional<QUrl> manifestURL() const;

    // True for an https address on exactly this host (case-insensitive, no subdomain) and
    // port, without user or password. An address without a port counts as port 443.
    bool isOnUpdateHost(const QUrl& url) const;

    // The address itself when it may serve an update image: on the update host (above)
    // and naming a file whose extension, lower-cased, is "dmg", or that ends in ".tar.xz"
    // (the update image on Linux; a query or fragment does not count); none otherwise.
    std::optional<QUrl> isAllowedUpdateURL(const QUrl& url) const;

    static constexpr const char* manifestPath = "/updates/manifest.json";
};

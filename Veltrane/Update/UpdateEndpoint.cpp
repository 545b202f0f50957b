/*
 * Builds the manifest address and decides which addresses may serve an update.
 * isAllowedUpdateURL() first applies the scheme, host, credentials and port tests of
 * isOnUpdateHost(), then looks at the file name, and returns the same address or none.
 */
#include "Update/UpdateEndpoint.h"

#include "Net/MakerHosts.h"

UpdateEndpoint UpdateEndpoint::production()
{
    return UpdateEndpoint{MakerHosts::updateHost().toLower(), 443};
}

std::optional<QUrl> UpdateEndpoint::manifestURL() const
{
    if (!isConfigured())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    // 443 is the https default and is left out, so the address carries a port only when it
    // differs.
    if (port != 443)
        url.setPort(port);
    url.setPath(QString::fromLatin1(manifestPath));
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool UpdateEndpoint::isOnUpdateHost(const QUrl& url) const
{
    if (!isConfigured() || !url.isValid())
        return false;
    if (url.scheme().toLower() != QLatin1String("https"))
        return false;
    const QString urlHost = url.host().toLower();
    if (urlHost.isEmpty() || urlHost != host.toLower())
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return false;
    // An address without a port reaches 443, which is right only when the server is there.
    return url.port(443) == port;
}

std::optional<QUrl> UpdateEndpoint::isAllowedUpdateURL(const QUrl& url) const
{
    if (!isOnUpdateHost(url))
        return std::nullopt;
    // Only the last path segment counts here, so a query ending in ".dmg" does not help.
    const QString name = url.fileName(QUrl::FullyDecoded);
    const QString lower = name.toLower();
    // For "app.tar.xz" the last dot yields just "xz", hence the separate suffix test, whose length
    // check refuses a bare ".tar.xz".
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    // The Linux update image is an xz-compressed tar archive.
    const bool image = (dot >= 0 && lower.mid(dot + 1) == QLatin1String("dmg"))
        || (lower.endsWith(QLatin1String(".tar.xz")) && lower.size() > 7);
    if (!image)
        return std::nullopt;
    return url;
}

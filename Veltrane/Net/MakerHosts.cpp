/*
 * Returns the hosts compiled in as string literals, and joins a host and a path into an https
 * address.
 */
#include "Net/MakerHosts.h"

#include "BuildConfig.h"

QString MakerHosts::updateHost()
{
    return QStringLiteral(VELTRANE_UPDATE_HOST);
}

QString MakerHosts::diagnosticsHost()
{
    return QStringLiteral(VELTRANE_DIAGNOSTICS_HOST);
}

QString MakerHosts::supportHost()
{
    return QStringLiteral(VELTRANE_SUPPORT_HOST);
}

std::optional<QUrl> MakerHosts::address(const QString& host, const QString& path)
{
    if (host.trimmed().isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host, QUrl::StrictMode);
    url.setPath(path, QUrl::StrictMode);
    // StrictMode reports a bad host or path only through the URL's state, so both are checked
    // here.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

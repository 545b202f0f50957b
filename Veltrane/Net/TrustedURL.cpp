/*
 * Judges an address by a chain of checks in which the first failure ends the matter with no
 * result. checkedPath() examines the encoded path before decoding it, then the decoded text and
 * its segments. isTrustedMetadataURL() runs that chain with a host callback that also hands back
 * the host's path prefixes, then compares the decoded path with them.
 */
#include "Net/TrustedURL.h"

#include <QByteArray>
#include <QStringDecoder>

namespace {

// Percent-decodes a path, failing on text that is not valid UTF-8.
std::optional<QString> percentDecoded(const QString& encodedPath)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(encodedPath.toLatin1());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    // The conversion happens when the result above becomes a QString, so the error flag means
    // something only from here on. As the decoder is stateless, a sequence cut off at the end
    // counts as an error too.
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

std::optional<TrustedURL::Path> TrustedURL::checkedPath(const QUrl& url, int trustedPort,
                                                        const std::function<bool(const QString&)>& hostAllowed)
{
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https"))
        return std::nullopt;
    if (!hostAllowed(url.host(QUrl::FullyDecoded).toLower()))
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.userInfo().contains(QLatin1Char(':')))
        return std::nullopt;
    if (url.port() != -1 && url.port() != trustedPort)
        return std::nullopt;
    if (url.hasFragment())
        return std::nullopt;
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    if (!encodedPath.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString lowerPath = encodedPath.toLower();
    // These must be found before decoding: afterwards "/a%2Fb" reads "/a/b", and the encoded slash
    // looks like a real one.
    for (const char* forbidden : {"%2f", "%5c", "%00"}) {
        if (lowerPath.contains(QLatin1String(forbidden)))
            return std::nullopt;
    }
    const std::optional<QString> decoded = percentDecoded(encodedPath);
    if (!decoded || decoded->contains(QLatin1Char('\\')) || decoded->contains(QLatin1String("//")))
        return std::nullopt;
    Path checked;
    checked.decoded = *decoded;
    checked.segments = decoded->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& segment : checked.segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return std::nullopt;
    }
    return checked;
}

bool TrustedURL::isTrustedMetadataURL(const QUrl& url, const TrustedHosts& hosts)
{
    QStringList prefixes;
    const std::optional<Path> path = checkedPath(url, hosts.port, [&](const QString& host) {
        const auto found = hosts.metadataHostPaths.constFind(host);
        if (found == hosts.metadataHostPaths.constEnd())
            return false;
        prefixes = found.value();
        return true;
    });
    if (!path)
        return false;
    for (const QString& prefix : prefixes) {
        // The added slash stops a match in mid-segment: prefix "/a/cat" accepts "/a/cat/x" but not
        // "/a/catalog".
        if (path->decoded == prefix || path->decoded.startsWith(prefix + QLatin1Char('/')))
            return true;
    }
    return false;
}

#include "Settings/LinkConstants.h"

#include "Net/MakerHosts.h"

namespace {

// A configured page address: used only when it is a well-formed https address with a host.
std::optional<QUrl> pageURL(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return std::nullopt;
    return url;
}


// A mail address that can stand as the whole path of a mailto: link: one "@" with text on
// both sides, and nothing that would change how the link reads ("?", "#", "%", spaces...).
std::optional<QString> mailAddress(const QString& text)
{
    const qsizetype at = text.indexOf(u'@');
    if (at <= 0 || at == text.size() - 1 || text.count(u'@') != 1)
        return std::nullopt;
    // A mail program decodes escapes in the address, so "%40" would make a second "@".
    if (text.contains(u'%'))
        return std::nullopt;
    const QUrl url(QStringLiteral("mailto:") + text, QUrl::StrictMode);
    if (!url.isValid() || url.hasQuery() || url.hasFragment() || url.path(QUrl::FullyEncoded) != text)
        return std::nullopt;
    return text;
}

// The characters a URL query may hold unencoded, besides letters, digits and "-._~"
// (which QUrl::toPercentEncoding never encodes), less "&", "+", "=" and "?".
const QByteArray queryCharactersKept = QByteArrayLiteral("!$'()*,;:@/");

QString encodedForQuery(const QString& text)
{
    if (!text.isValidUtf16())
        return {};
    return QString::fromLatin1(QUrl::toPercentEncoding(text, queryCharactersKept));
}

} // namespace

LinkConstants::LinkConstants(const LinkDeployment& deployment)
    : m_supportProfile(pageURL(deployment.supportProfileURL)),
      m_paypalDonation(pageURL(deployment.paypalDonationURL)),
      m_coffeeDonation(pageURL(deployment.coffeeDonationURL)),
      m_updateManifest(MakerHosts::address(deployment.updateHost, QStringLiteral("/updates/manifest.json"))),
      m_diagnosticsEndpoint(MakerHosts::address(deployment.diagnosticsHost, QStringLiteral("/api/diagnostics"))),
      m_supportEmail(mailAddress(deployment.supportEmail))
{
}

std::optional<QUrl> LinkConstants::configuratorStoreURL()
{
#ifdef Q_OS_MACOS
    static const QUrl url(QStringLiteral("https://apps.apple.com/app/apple-configurator/id1037126344"));
    return url;
#else
    return std::nullopt;
#endif
}

std::optional<QUrl> LinkConstants::feedbackMailURL(const QString& subject, const QString& body) const
{
    if (!m_supportEmail)
        return std::nullopt;
    const QString text = QStringLiteral("mailto:") + *m_supportEmail + QStringLiteral("?subject=")
        + encodedForQuery(subject) + QStringLiteral("&body=") + encodedForQuery(body);
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

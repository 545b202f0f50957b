/*
 * Turns two free-form settings into an https server and a topic, or into nothing. A topic typed as
 * a full address is split first and overrides the server setting; then the server text is
 * completed and checked, and last the topic. The order matters, because the checks see only the
 * final pair.
 */
#include "Settings/NtfyDestination.h"

#include <QStringList>

namespace {

// A topic given as the full address of a topic: the last path component is the topic and
// the rest of the address the server. `server` is left alone when the address has no host;
// none when it names no topic.
std::optional<std::pair<QString, QString>> splitTopicURL(const QUrl& url, const QString& server, const QString& topic)
{
    // The unchanged topic still contains a ":", so isValidTopic() turns it down later.
    if (url.host().isEmpty())
        return std::pair{server, topic};
    QStringList components = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.isEmpty())
        return std::nullopt;
    const QString last = components.takeLast();

    // Rebuilt from scheme, host, port and path only, which drops a query or fragment. With the
    // path "/base/alerts" the topic is "alerts" and the server keeps "/base".
    QUrl base;
    base.setScheme(url.scheme().toLower());
    base.setHost(url.host());
    // port() gives -1 when the address names none.
    if (url.port() != -1)
        base.setPort(url.port());
    if (!components.isEmpty())
        base.setPath(QLatin1Char('/') + components.join(QLatin1Char('/')));
    const QString baseText = base.isValid() ? base.toString(QUrl::FullyEncoded) : server;
    return std::pair{baseText.isEmpty() ? server : baseText, last};
}

} // namespace

QUrl NtfyDestination::publicServer()
{
    return QUrl(QStringLiteral("https://ntfy.sh"));
}

bool NtfyDestination::isValidTopic(const QString& topic)
{
    for (const QChar c : topic) {
        // Compared as single UTF-16 units against ASCII ranges, so accented letters and both
        // halves of a surrogate pair fail.
        const char16_t u = c.unicode();
        const bool allowed =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<NtfyDestination> NtfyDestination::from(const QString& serverSetting, const QString& topicSetting)
{
    QString server = serverSetting.trimmed();
    QString topic = topicSetting.trimmed();

    const QUrl topicURL(topic, QUrl::StrictMode);
    // A plain topic such as "alerts" has no scheme and skips this. An http address is split as
    // well, but its server then fails the https check below.
    if (topicURL.isValid() && topicURL.scheme().toLower().startsWith(QLatin1String("http"))) {
        const auto split = splitTopicURL(topicURL, server, topic);
        if (!split)
            return std::nullopt;
        std::tie(server, topic) = *split;
    }

    if (server.isEmpty())
        server = publicServer().toString();
    // A bare host name gets the https scheme; one already given, even http, is kept and judged
    // below.
    if (!server.contains(QLatin1String("://")))
        server.prepend(QLatin1String("https://"));
    // Without this, the same server typed with and without a final "/" would give unequal
    // destinations. A text of slashes alone shrinks to "https:" and is rejected for its missing
    // host.
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);

    const QUrl serverURL(server, QUrl::StrictMode);
    if (!serverURL.isValid() || serverURL.scheme().toLower() != QLatin1String("https") || serverURL.host().isEmpty()
        || serverURL.hasQuery() || serverURL.hasFragment())
        return std::nullopt;
    // The empty check is needed because isValidTopic() accepts an empty text; 64 characters pass,
    // 65 do not.
    if (topic.isEmpty() || topic.size() > maximumTopicLength || !isValidTopic(topic))
        return std::nullopt;
    return NtfyDestination{serverURL, topic};
}

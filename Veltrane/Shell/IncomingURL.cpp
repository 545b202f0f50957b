/*
 * Parses links without keeping any state: a scheme check, a route word taken from host or path,
 * and a scan of the command line.
 */
#include "Shell/IncomingURL.h"

namespace IncomingURL {

bool hasOurScheme(const QUrl& url)
{
    return !url.scheme().isEmpty() && url.scheme().compare(scheme, Qt::CaseInsensitive) == 0;
}

QString routeWord(const QUrl& url)
{
    QString word = url.host(QUrl::FullyDecoded);
    if (word.isEmpty()) {
        word = url.path(QUrl::FullyDecoded);
        qsizetype start = 0;
        qsizetype end = word.size();
        // For the path "/firmware/" the bounds close in from 0 and 10 to 1 and 9; a path of
        // slashes only leaves an empty word.
        while (start < end && word.at(start) == u'/')
            ++start;
        while (end > start && word.at(end - 1) == u'/')
            --end;
        word = word.mid(start, end - start);
    }
    return word.toLower();
}

bool isFirmwareRoute(const QUrl& url)
{
    return hasOurScheme(url) && routeWord(url) == firmwareRoute;
}

std::optional<QUrl> fromArguments(const QStringList& arguments)
{
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        // Strict parsing marks a malformed argument invalid rather than repairing it.
        const QUrl url(arguments.at(index), QUrl::StrictMode);
        if (url.isValid() && hasOurScheme(url))
            return url;
    }
    return std::nullopt;
}

} // namespace IncomingURL

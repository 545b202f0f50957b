#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The grammar of the links the application is opened with: the scheme "veltrane" in any
// letter case, and a route word, which is the host or, without a host, the path without
// its leading and trailing slashes, compared in lower case. "firmware" is the one route.
namespace IncomingURL {

inline const QString scheme = QStringLiteral("veltrane");
inline const QString firmwareRoute = QStringLiteral("firmware");

bool hasOurScheme(const QUrl& url);
// The route word in lower case; empty without one.
QString routeWord(const QUrl& url);
// Our scheme and the firmware route: the only links the handler acts on.
bool isFirmwareRoute(const QUrl& url);

// The first command-line argument (after the program) that is a link of our scheme, as a
// desktop launcher passes it (%u); none without one. Other arguments are left alone.
std::optional<QUrl> fromArguments(const QStringList& arguments);

} // namespace IncomingURL

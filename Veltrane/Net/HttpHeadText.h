#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <optional>
#include <utility>

// The pieces of an HTTP answer's head as the curl transport reads them: the status line,
// one header line, the joining of repeated headers and the Cache-Control directives.
namespace HttpHeadText {

struct StatusLine
{
    int status = 0;
    QByteArray reason; // may be empty
    friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// "HTTP/1.1 200 OK", "HTTP/2 404": the status and the reason, or none for another line.
std::optional<StatusLine> statusLine(const QByteArray& line);

// "Name: value" (both trimmed); none for a line without a name before its first ":".
std::optional<std::pair<QByteArray, QByteArray>> headerField(const QByteArray& line);

// The headers of one answer as Qt keeps them: one entry per name (the first spelling, in
// order of first appearance), repeated values joined with ", " (cookies with a line feed),
// and of several Location headers the last. `dropContentLength` leaves Content-Length out
// (a body that comes decoded has no length of its own).
QList<std::pair<QByteArray, QByteArray>> joinedHeaders(const QList<std::pair<QByteArray, QByteArray>>& headers,
                                                       bool dropContentLength);

// "no-store, max-age=60" → {"no-store": "", "max-age": "60"}: names in lower case, an
// argument without one pair of enclosing double quotes.
QHash<QByteArray, QByteArray> cacheControl(const QByteArray& value);

} // namespace HttpHeadText

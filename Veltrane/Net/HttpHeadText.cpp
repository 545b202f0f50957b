/*
 * Picks apart the head of an HTTP answer with plain byte-string operations, keeping no state
 * between calls. The line parsers give none for a line they cannot use, and the pairs
 * headerField() returns have the form joinedHeaders() takes as a list.
 */
#include "Net/HttpHeadText.h"

namespace HttpHeadText {

std::optional<StatusLine> statusLine(const QByteArray& line)
{
    if (!line.startsWith("HTTP/"))
        return std::nullopt;
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 2)
        return std::nullopt;
    bool ok = false;
    const int status = parts.at(1).toInt(&ok);
    if (!ok)
        return std::nullopt;
    // The second space starts the reason, so the reason keeps its own spaces: "HTTP/1.1 404 Not
    // Found" gives "Not Found". "HTTP/2 404" has no second space, and its reason stays empty.
    const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
    return StatusLine{status, reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1)};
}

std::optional<std::pair<QByteArray, QByteArray>> headerField(const QByteArray& line)
{
    // Only the first colon splits the line, so a value such as "08:49:37" keeps its own.
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    return std::pair{line.left(colon).trimmed(), line.mid(colon + 1).trimmed()};
}

QList<std::pair<QByteArray, QByteArray>> joinedHeaders(const QList<std::pair<QByteArray, QByteArray>>& headers,
                                                       bool dropContentLength)
{
    // The list holds the order and first spelling, which the hash, keyed by lower-case name,
    // cannot.
    QList<QByteArray> names;
    QHash<QByteArray, QByteArray> values;
    for (const auto& [name, value] : headers) {
        const QByteArray key = name.toLower();
        if (dropContentLength && key == "content-length")
            continue;
        if (!values.contains(key)) {
            names.append(name);
            values.insert(key, value);
        } else if (key == "location") {
            values[key] = value;
        } else {
            // A cookie may contain a comma, as in its Expires date, so only a line feed keeps
            // joined cookies separable.
            values[key] += (key == "set-cookie" ? QByteArray("\n") : QByteArray(", ")) + value;
        }
    }
    QList<std::pair<QByteArray, QByteArray>> joined;
    joined.reserve(names.size());
    for (const QByteArray& name : names)
        joined.append({name, values.value(name.toLower())});
    return joined;
}

QHash<QByteArray, QByteArray> cacheControl(const QByteArray& value)
{
    QHash<QByteArray, QByteArray> directives;
    for (const QByteArray& part : value.split(',')) {
        const qsizetype equals = part.indexOf('=');
        const QByteArray name = (equals < 0 ? part : part.left(equals)).trimmed().toLower();
        QByteArray argument = equals < 0 ? QByteArray() : part.mid(equals + 1).trimmed();
        // The size test leaves a lone quote as it is, since it both starts and ends with one.
        if (argument.size() >= 2 && argument.startsWith('"') && argument.endsWith('"'))
            argument = argument.mid(1, argument.size() - 2);
        // A repeated directive keeps its last argument.
        if (!name.isEmpty())
            directives.insert(name, argument);
    }
    return directives;
}

} // namespace HttpHeadText

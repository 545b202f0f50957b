// The head of an HTTP answer as the curl transport reads it: each line of the input is a
// status line or a header line, and the last header's value is also read as Cache-Control.
// None may fail. A status line gives the number it spells; a header has a name without
// a colon or surrounding white space; the joined headers list each name once (letter case
// aside), keep the last Location, and hold every value given for a name; a Cache-Control
// directive has a lower-case name without surrounding white space, "," or "=".

#include "FuzzInput.h"

#include "Net/HttpHeadText.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    QList<std::pair<QByteArray, QByteArray>> headers;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (const auto status = HttpHeadText::statusLine(line)) {
            bool ok = false;
            FuzzInput::require(line.split(' ').at(1).toInt(&ok) == status->status && ok, "another status", line);
            FuzzInput::require(line.endsWith(status->reason), "a reason that is not the line's end", line);
            continue;
        }
        if (auto field = HttpHeadText::headerField(line)) {
            FuzzInput::require(!field->first.isEmpty() && !field->first.contains(':')
                                   && field->first == field->first.trimmed()
                                   && field->second == field->second.trimmed(),
                               "an unusable header field", line);
            headers.append(*field);
        }
    }
    for (const bool dropContentLength : {false, true}) {
        const QList<std::pair<QByteArray, QByteArray>> joined = HttpHeadText::joinedHeaders(headers, dropContentLength);
        QSet<QByteArray> seen;
        for (const auto& [name, value] : joined) {
            const QByteArray key = name.toLower();
            FuzzInput::require(!seen.contains(key), "a name listed twice", name);
            seen.insert(key);
            FuzzInput::require(!(dropContentLength && key == "content-length"), "a dropped length is kept");
            QByteArray last;
            for (const auto& [givenName, givenValue] : headers) {
                if (givenName.toLower() != key)
                    continue;
                FuzzInput::require(key == "location" || value.contains(givenValue), "a value is lost", name);
                last = givenValue;
            }
            if (key == "location")
                FuzzInput::require(value == last, "not the last location", value);
        }
    }
    const QByteArray control = headers.isEmpty() ? bytes : headers.last().second;
    const QHash<QByteArray, QByteArray> directives = HttpHeadText::cacheControl(control);
    for (auto it = directives.cbegin(); it != directives.cend(); ++it) {
        const QByteArray& name = it.key();
        FuzzInput::require(!name.isEmpty() && name == name.toLower() && name == name.trimmed() && !name.contains(',')
                               && !name.contains('='),
                           "an unusable directive name", name);
    }
    return 0;
}

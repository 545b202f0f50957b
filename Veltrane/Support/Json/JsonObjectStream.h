#pragma once

#include "Support/Json/JsonReader.h"

#include <QAnyStringView>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace Json {

// Reads a large JSON document whose top level is an object from a device in small pieces,
// so neither the whole text nor a whole tree of it is ever in memory. Each member of the
// object under one top-level key (the "streamed" object) is built, handed to a handler as a
// strict JsonReader at its full coding path, and dropped; the other top-level members are
// kept and come back as one reader over an object of them.
//
// What a read takes gives exactly what JsonReader::parse would give for the same text
// (strings, numbers with the large-integer rule, the last of a repeated member). Texts it
// leaves to JsonReader::parse make read() return none: invalid JSON, another top level, a
// streamed member that is missing, not an object or named twice, a member named twice in
// the streamed object, nesting deeper than `maximumDepth`, and a device that fails to read.
// The caller then reads the text whole, which reports such texts as JsonReader::parse does.
//
// A handler may throw (a DecodingError from the member's record); the read goes on to the
// end of the text, so invalid JSON still comes back as none, and then rethrows the first
// such error.
class JsonObjectStream
{
public:
    // An empty handler drops the streamed members unread.
    using MemberHandler = std::function<void(const QString& key, const JsonReader& value)>;

    static constexpr int maximumDepth = 512;
    // Bytes read from the device at a time.
    static constexpr qint64 pieceSize = 64 * 1024;

    static std::optional<JsonReader> read(QIODevice& device, QAnyStringView streamedKey, const MemberHandler& handler);
};

} // namespace Json

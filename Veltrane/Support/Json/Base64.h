#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

// Padded standard Base64 (RFC 4648 alphabet with "+" and "/"), the form of bytes in our
// JSON files. A table decoder fast enough for multi-megabyte resume data; it accepts a
// length that is a multiple of four, only alphabet characters, and "=" padding only in the
// last one or two places (the JSON reader's bytes() uses it).
namespace Base64 {

// The bytes the text encodes; none when the text is not such Base64.
std::optional<QByteArray> decode(QStringView text);

// Whether decode() would accept the text; allocates nothing.
bool isValid(QStringView text);

// Appends the padded Base64 text of `bytes` to `out` (same text as QByteArray::toBase64,
// without a temporary copy).
void appendEncoded(QByteArray& out, const QByteArray& bytes);

} // namespace Base64

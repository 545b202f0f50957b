#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

// Padded standard Base64 (RFC 4648 alphabet with "+" and "/"), the form of resume data in
// the state file. A fast table decoder for the multi-megabyte resume data; it accepts
// exactly what the JSON reader's bytes() accepts: a length that is a multiple of four,
// only alphabet characters, and "=" padding only in the last one or two places.
namespace Base64 {

// The bytes the text encodes; none when the text is not such Base64.
std::optional<QByteArray> decode(QStringView text);

// Appends the padded Base64 text of `bytes` to `out` (same text as QByteArray::toBase64,
// without a temporary copy).
void appendEncoded(QByteArray& out, const QByteArray& bytes);

} // namespace Base64

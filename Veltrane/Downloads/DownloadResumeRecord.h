#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// What a paused transfer needs to go on: the addresses it used, the private partial file in
// the transfer folder and how much of the file is in it, and the validator of the answer
// that wrote it (sent as If-Range, so a changed file is fetched whole). The owner keeps the
// encoded bytes in the state file, so decode() treats them as outside input: anything
// malformed, oversized or outside the limits below is refused as a whole.
struct DownloadResumeRecord
{
    // Encoded records are at most this long; longer input is refused without parsing.
    static constexpr qsizetype maximumEncodedSize = 16 * 1024;
    // An ETag or Last-Modified value longer than this is not kept.
    static constexpr qsizetype maximumValidatorSize = 1024;

    QUrl originalURL;
    QUrl currentURL;     // may be empty
    QString partialName; // ".veltrane-<UUID>.partial", a plain name in `folder`
    // The folder of the partial file: a destination folder or the transfer folder (empty:
    // the transfer folder). Outside input: whoever acts on it checks it is one of its own.
    QString folder;
    qint64 bytesOnDisk = 0;
    QByteArray validator; // a strong ETag or a Last-Modified value; empty: none

    QByteArray encode() const;
    static std::optional<DownloadResumeRecord> decode(const QByteArray& data);

    // True when `value` may be sent as a header value: printable ASCII (space included),
    // no line breaks, within maximumValidatorSize.
    static bool isUsableValidator(const QByteArray& value);

    friend bool operator==(const DownloadResumeRecord&, const DownloadResumeRecord&) = default;
};

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <chrono>
#include <utility>

// What the local test server sends back for one request. Content-Length is added
// unless `headers` already carries one (set it yourself to announce a wrong size).
struct LocalHttpResponse
{
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Honour "Range: bytes=N-", "bytes=N-M" and "bytes=-N" on a 200 answer: 206 with
    // Content-Range, or 416 when the start lies past the end. An "If-Range" that matches
    // neither the ETag nor the Last-Modified header of this response gets the whole body.
    // Also announces "Accept-Ranges: bytes".
    bool ranges = false;
    // Send the body in pieces of `chunkSize` bytes, one every `chunkInterval`
    // (0 = all at once). A chunkInterval without a chunkSize uses 16 KiB pieces.
    qsizetype chunkSize = 0;
    std::chrono::milliseconds chunkInterval{0};
    // Stop sending after this many body bytes and keep the connection open (-1 = off).
    qsizetype stallAfter = -1;
    // Close the connection after this many body bytes (-1 = off).
    qsizetype dropAfter = -1;
    // Close the connection once the answer is sent.
    bool closeConnection = false;

    static LocalHttpResponse ok(const QByteArray& body, const QByteArray& contentType = "application/octet-stream");
    static LocalHttpResponse json(const QByteArray& body, int status = 200);
    static LocalHttpResponse text(int status, const QByteArray& body = {});
    static LocalHttpResponse redirect(int status, const QByteArray& location);

    LocalHttpResponse& withHeader(const QByteArray& name, const QByteArray& value);
    // Value of the first header called `name` (case-insensitive); empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

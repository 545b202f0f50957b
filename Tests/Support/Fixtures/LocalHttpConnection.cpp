/*
 * Serves HTTP/1.x requests on one accepted socket, one at a time. Incoming bytes gather in a
 * buffer; parseRequest() cuts a complete request from it and dispatches it with a serial number,
 * and respond() must quote that serial to be heard. The answer's head is written at once and its
 * body in timed pieces, up to a limit where the connection may drop or stall on purpose. The state
 * moves from Reading to Awaiting to Sending and back to Reading on a kept-alive connection, or
 * ends in Closing or Stalled. The closed signal is emitted once, after which the object deletes
 * itself.
 */
#include "Support/Fixtures/LocalHttpConnection.h"

#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

// Bounds the buffer only while the blank line that ends the headers has not arrived.
constexpr qsizetype maximumHeaderSize = 64 * 1024;
constexpr qsizetype defaultPieceSize = 16 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 410: return "Gone";
    case 412: return "Precondition Failed";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Other codes still get a well-formed status line, for example "HTTP/1.1 418 Status".
    default: return "Status";
    }
}

// False for 1xx, 204 and 304, which HTTP defines as having no body; respond() then adds no
// Content-Length either.
bool statusHasBody(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

// Both ends are inclusive, so 0 to 99 is 100 bytes. When `satisfiable` is false the ends mean
// nothing and the answer becomes a 416.
struct ByteRange
{
    qsizetype first = 0;
    qsizetype last = 0;
    bool satisfiable = true;
};

// One range of a "Range" header against a body of `total` bytes; nothing when the
// header is not a single well-formed byte range (the whole body is sent then).
std::optional<ByteRange> parseRange(QByteArray value, qsizetype total)
{
    value = value.trimmed();
    if (!value.startsWith("bytes="))
        return std::nullopt;
    const QByteArray range = value.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    if (dash < 0 || range.contains(','))
        return std::nullopt;
    const QByteArray from = range.left(dash).trimmed();
    const QByteArray to = range.mid(dash + 1).trimmed();
    bool ok = false;
    // No start means the last N bytes: "bytes=-500" on a 200-byte body is clamped to 0-199, and on
    // a 2000-byte body gives 1500-1999.
    if (from.isEmpty()) {
        const qlonglong suffix = to.toLongLong(&ok);
        if (!ok || suffix < 0)
            return std::nullopt;
        if (suffix == 0 || total == 0)
            return ByteRange{0, 0, false};
        return ByteRange{std::max<qsizetype>(0, total - suffix), total - 1, true};
    }
    const qlonglong first = from.toLongLong(&ok);
    if (!ok || first < 0)
        return std::nullopt;
    qlonglong last = total - 1;
    if (!to.isEmpty()) {
        last = to.toLongLong(&ok);
        // Compared before the clamp below, so a reversed range such as "5-2" is ignored as
        // malformed, while "600-700" on 500 bytes passes here and ends as unsatisfiable.
        if (!ok || last < first)
            return std::nullopt;
        last = std::min<qlonglong>(last, total - 1);
    }
    // Also catches an empty body, where `last` is -1 and even "bytes=0-" has nothing to give.
    if (first >= total)
        return ByteRange{0, 0, false};
    return ByteRange{qsizetype(first), qsizetype(last), true};
}

} // namespace

LocalHttpConnection::LocalHttpConnection(QTcpSocket* socket, int id, Dispatch dispatch, QObject* parent)
    : QObject(parent), m_socket(socket), m_id(id), m_dispatch(std::move(dispatch))
{
    // The connection owns the socket from here on, so both are deleted together.
    m_socket->setParent(this);
    m_pieceTimer.setSingleShot(true);
    connect(&m_pieceTimer, &QTimer::timeout, this, &LocalHttpConnection::sendNextPiece);
    connect(m_socket, &QTcpSocket::readyRead, this, &LocalHttpConnection::readIncoming);
    connect(m_socket, &QTcpSocket::disconnected, this, &LocalHttpConnection::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
}

int LocalHttpConnection::id() const
{
    return m_id;
}

// Guards against late answers: a serial from an earlier request, a second answer to the same one,
// or an answer after the connection closed all fail here.
bool LocalHttpConnection::isAwaiting(quint64 serial) const
{
    return m_state == State::Awaiting && m_serial == serial && !m_closedEmitted;
}

void LocalHttpConnection::close()
{
    m_pieceTimer.stop();
    m_state = State::Closing;
    m_socket->abort();
    // abort() may already have led here through the disconnected signal; the direct call covers a
    // socket that was not connected, and a repeated call does nothing.
    onDisconnected();
}

void LocalHttpConnection::readIncoming()
{
    if (m_closedEmitted)
        return;
    m_buffer.append(m_socket->readAll());
    // In any other state the bytes just wait in the buffer, so a pipelined request is not parsed
    // before the current answer has been sent.
    if (m_state == State::Reading)
        parseRequest();
}

// Returns false without consuming anything while the request is incomplete; the next read parses
// it again from the start.
bool LocalHttpConnection::parseRequest()
{
    const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (m_buffer.size() > maximumHeaderSize)
            fail(431);
        return false;
    }
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        fail(400);
        return false;
    }
    LocalHttpRequest request;
    request.method = requestLine[0];
    request.connection = m_id;
    const QByteArray target = requestLine[1];
    request.target = target;
    const qsizetype question = target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
    request.query = question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Rejects a line without a colon as well as one with an empty name.
        if (colon <= 0) {
            fail(400);
            return false;
        }
        request.headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    // Body length is taken from Content-Length alone, so a transfer coding is refused rather than
    // misread as the next request.
    if (request.hasHeader("Transfer-Encoding")) {
        fail(501);
        return false;
    }
    qsizetype bodyLength = 0;
    if (request.hasHeader("Content-Length")) {
        bool ok = false;
        bodyLength = request.header("Content-Length").toLongLong(&ok);
        if (!ok || bodyLength < 0) {
            fail(400);
            return false;
        }
    }
    const qsizetype bodyStart = headerEnd + 4;
    if (m_buffer.size() - bodyStart < bodyLength)
        return false;
    request.body = m_buffer.mid(bodyStart, bodyLength);
    // Removes just this request; what follows it belongs to the next one.
    m_buffer.remove(0, bodyStart + bodyLength);

    const QByteArray connection = request.header("Connection").toLower();
    // HTTP/1.0 closes unless asked to keep alive, HTTP/1.1 stays open unless asked to close.
    m_keepAlive = requestLine[2] == "HTTP/1.0" ? connection.contains("keep-alive") : !connection.contains("close");
    m_request = request;
    // State and serial are set before the dispatch because the handler may call respond() before
    // it returns.
    m_state = State::Awaiting;
    ++m_serial;
    m_dispatch(this, m_serial, m_request);
    return true;
}

void LocalHttpConnection::respond(quint64 serial, const LocalHttpResponse& original)
{
    if (!isAwaiting(serial))
        return;
    LocalHttpResponse response = original;
    QByteArray body = response.body;

    if (response.ranges && response.status == 200) {
        if (!response.hasHeader("Accept-Ranges"))
            response.headers.emplace_back("Accept-Ranges", "bytes");
        const QByteArray ifRange = m_request.header("If-Range");
        // With an If-Range that matches neither validator the Range is ignored and the whole body
        // goes out as a 200, so a client does not join parts of two versions.
        const bool validatorMatches = ifRange.isEmpty()
            || (response.hasHeader("ETag") && ifRange == response.header("ETag"))
            || (response.hasHeader("Last-Modified") && ifRange == response.header("Last-Modified"));
        const qsizetype total = body.size();
        const auto range = m_request.hasHeader("Range") && validatorMatches
            ? parseRange(m_request.header("Range"), total)
            : std::nullopt;
        if (range && range->satisfiable) {
            response.status = 206;
            response.headers.emplace_back("Content-Range",
                                          "bytes " + QByteArray::number(range->first) + '-'
                                              + QByteArray::number(range->last) + '/' + QByteArray::number(total));
            // The last position is inclusive, hence the extra one: 100-499 takes 400 bytes.
            body = body.mid(range->first, range->last - range->first + 1);
        } else if (range) {
            response.status = 416;
            response.headers.emplace_back("Content-Range", "bytes */" + QByteArray::number(total));
            body.clear();
        }
    }

    const bool headRequest = m_request.method == "HEAD";
    if (!statusHasBody(response.status))
        body.clear();
    m_closeAfter = response.closeConnection || !m_keepAlive;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : std::as_const(response.headers))
        head += name + ": " + value + "\r\n";
    // Counts the whole body, even for HEAD or when a drop or stall will cut it short, so the
    // client can tell that bytes are missing.
    if (statusHasBody(response.status) && !response.hasHeader("Content-Length"))
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (m_closeAfter && !response.hasHeader("Connection"))
        head += "Connection: close\r\n";
    head += "\r\n";
    m_socket->write(head);

    m_body = headRequest ? QByteArray() : body;
    m_sent = 0;
    m_limit = m_body.size();
    m_dropAtLimit = false;
    if (response.dropAfter >= 0 && response.dropAfter < m_limit) {
        m_limit = response.dropAfter;
        m_dropAtLimit = true;
    }
    // Compared with the limit already lowered by a drop, so the earlier point wins: with a
    // 100-byte body, drop 50 and stall 20 stalls at 20, while equal points drop.
    const bool stalls = response.stallAfter >= 0 && response.stallAfter < m_limit;
    if (stalls) {
        m_limit = response.stallAfter;
        m_dropAtLimit = false;
    }
    // Zero means the rest goes out in one write; an interval without a chunk size uses the default
    // piece.
    m_pieceSize = response.chunkSize > 0     ? response.chunkSize
        : response.chunkInterval.count() > 0 ? defaultPieceSize
                                             : 0;
    m_pieceTimer.setInterval(response.chunkInterval);
    m_state = State::Sending;
    if (stalls && m_limit == 0) {
        m_state = State::Stalled;
        return;
    }
    sendNextPiece();
}

void LocalHttpConnection::sendNextPiece()
{
    if (m_state != State::Sending)
        return;
    const qsizetype remaining = m_limit - m_sent;
    const qsizetype piece = m_pieceSize > 0 ? std::min(m_pieceSize, remaining) : remaining;
    if (piece > 0) {
        m_socket->write(m_body.constData() + m_sent, piece);
        m_sent += piece;
    }
    if (m_sent < m_limit) {
        m_pieceTimer.start();
        return;
    }
    // The limit lies short of the body's end: either close after the bytes written so far, or stay
    // open and silent until the peer leaves or close() is called.
    if (m_sent < m_body.size()) {
        if (m_dropAtLimit) {
            m_state = State::Closing;
            m_socket->disconnectFromHost();
        } else {
            m_state = State::Stalled;
        }
        return;
    }
    finishSending();
}

void LocalHttpConnection::finishSending()
{
    m_body.clear();
    if (m_closeAfter) {
        m_state = State::Closing;
        m_socket->disconnectFromHost();
        return;
    }
    m_state = State::Reading;
    // The next request may already wait in the buffer; take it on the next turn so a
    // handler that answers at once does not recurse.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_state == State::Reading && !m_closedEmitted)
                parseRequest();
        },
        Qt::QueuedConnection);
}

void LocalHttpConnection::fail(int status)
{
    m_state = State::Closing;
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
                    + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Closes only after the pending bytes are written, so the error answer still reaches the
    // client.
    m_socket->disconnectFromHost();
}

void LocalHttpConnection::onDisconnected()
{
    if (m_closedEmitted)
        return;
    // Set before the signal so that a handler calling close() does not emit it again.
    m_closedEmitted = true;
    m_pieceTimer.stop();
    m_state = State::Closing;
    Q_EMIT closed();
    // Deferred because this can run inside one of the socket's own signals, and the socket is a
    // child of this object.
    deleteLater();
}

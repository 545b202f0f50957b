#pragma once

#include "Support/Fixtures/LocalHttpRequest.h"
#include "Support/Fixtures/LocalHttpResponse.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

// One client connection of the local test server: reads HTTP/1.1 requests one at a time
// (keep-alive, Content-Length bodies), hands each to `dispatch` and writes its answer,
// slowly or partly when the answer asks for it. Used only by LocalHttpsServer.
class LocalHttpConnection : public QObject
{
    Q_OBJECT

public:
    using Dispatch = std::function<void(LocalHttpConnection*, quint64 serial, const LocalHttpRequest&)>;

    // Takes ownership of `socket`, which is connected (and encrypting, for TLS).
    LocalHttpConnection(QTcpSocket* socket, int id, Dispatch dispatch, QObject* parent = nullptr);

    int id() const;
    bool isAwaiting(quint64 serial) const;
    void respond(quint64 serial, const LocalHttpResponse& response);
    // Drops the connection at once; `closed` follows.
    void close();

Q_SIGNALS:
    void closed();

private:
    enum class State { Reading, Awaiting, Sending, Stalled, Closing };

    void readIncoming();
    bool parseRequest();
    void sendNextPiece();
    void finishSending();
    void fail(int status);
    void onDisconnected();

    QTcpSocket* m_socket;
    int m_id;
    Dispatch m_dispatch;
    State m_state = State::Reading;
    QByteArray m_buffer;
    quint64 m_serial = 0;
    LocalHttpRequest m_request;
    bool m_keepAlive = true;
    bool m_closedEmitted = false;

    // Body being sent.
    QByteArray m_body;
    qsizetype m_sent = 0;
    qsizetype m_limit = 0;
    qsizetype m_pieceSize = 0;
    bool m_dropAtLimit = false;
    bool m_closeAfter = false;
    QTimer m_pieceTimer;
};

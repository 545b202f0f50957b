#pragma once

#include "Support/Fixtures/LocalHttpResponse.h"

#include <QPointer>

class LocalHttpConnection;

// Handle to one request awaiting its answer, for handlers that answer later or never.
// Cheap to copy; every call is a no-op once the request is answered or the client left.
class LocalHttpResponder
{
public:
    LocalHttpResponder() = default;
    LocalHttpResponder(LocalHttpConnection* connection, quint64 serial);

    void respond(const LocalHttpResponse& response) const;
    // Closes the connection without an answer.
    void disconnect() const;
    // True while the client is connected and the request is still unanswered.
    bool isPending() const;

private:
    QPointer<LocalHttpConnection> m_connection;
    quint64 m_serial = 0;
};

/*
 * Forwards an answer to a connection only while its request is still the awaited one.
 */
#include "Support/Fixtures/LocalHttpResponder.h"

#include "Support/Fixtures/LocalHttpConnection.h"

LocalHttpResponder::LocalHttpResponder(LocalHttpConnection* connection, quint64 serial)
    : m_connection(connection), m_serial(serial)
{
}

void LocalHttpResponder::respond(const LocalHttpResponse& response) const
{
    if (isPending())
        m_connection->respond(m_serial, response);
}

void LocalHttpResponder::disconnect() const
{
    if (isPending())
        m_connection->close();
}

bool LocalHttpResponder::isPending() const
{
    // The pointer clears itself when the connection is deleted; the serial rules out a later
    // request on the same connection.
    return m_connection && m_connection->isAwaiting(m_serial);
}

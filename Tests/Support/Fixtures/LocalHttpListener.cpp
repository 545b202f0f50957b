/*
 * Overrides the QTcpServer hook, so nothing here is queued and nextPendingConnection() stays
 * empty.
 */
#include "Support/Fixtures/LocalHttpListener.h"

LocalHttpListener::LocalHttpListener(std::function<void(qintptr)> accept, QObject* parent)
    : QTcpServer(parent), m_accept(std::move(accept))
{
}

void LocalHttpListener::incomingConnection(qintptr descriptor)
{
    m_accept(descriptor);
}

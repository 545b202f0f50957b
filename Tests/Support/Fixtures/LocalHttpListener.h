#pragma once

#include <QTcpServer>

#include <functional>

// A QTcpServer that hands each accepted socket descriptor to a callback, so the owner
// can wrap it in a plain or a TLS socket. Used only by LocalHttpsServer.
class LocalHttpListener : public QTcpServer
{
public:
    explicit LocalHttpListener(std::function<void(qintptr)> accept, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::function<void(qintptr)> m_accept;
};

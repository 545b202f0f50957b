#pragma once

#include "Support/Fixtures/LocalHttpsServer.h"

#include <QObject>
#include <QThread>
#include <QUrl>

#include <functional>

// The tests' local HTTPS server (test authority, 127.0.0.1) on a thread of its own, so
// its TLS work does not share a thread with the client being measured. `setup` adds the
// routes; it and every handler run on the server's thread.
class BenchServer
{
public:
    explicit BenchServer(const std::function<void(LocalHttpsServer&)>& setup);
    ~BenchServer();
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    bool isListening() const { return m_port != 0; }
    // "https://127.0.0.1:<port>"
    QUrl root() const;
    quint16 port() const { return m_port; }
    // Connections the server accepted so far.
    int connectionCount() const;
    qsizetype requestCount() const;

private:
    QThread m_thread;
    QObject* m_context;
    LocalHttpsServer* m_server = nullptr;
    quint16 m_port = 0;
};
